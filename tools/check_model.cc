// check_model: checks a model file written by arborix for internal consistency, reading it
// as the simulator would and sharing no code with arborix.
//
//   check_model kalven|lorma MODEL [--neurites=N] [--tree-points=N] [--exact-length]
//               [--region-lengths] [--d-lambda=F [--frequency=HZ] [--ra=OHM_CM] [--cm=UF_PER_CM2]]
//
// KALVEN: the data blocks hold exactly the numbers that the file's own geometry procedure
// reads with fscan(), in its order: the soma point count and four numbers a point; for each
// neurite in the order of its loops and each section, nseg, the point count and four numbers
// a point; for each neurite and each section from 1 on, the parent section and the position.
// Every section attaches to an earlier one and starts where it attaches (the end of the
// parent at position 1, the start of section 0 at position 0); nseg adds up to the header's
// segment count less one. --neurites: the file creates that many neurites; --tree-points, with
// --neurites: the sections hold the cell's points but its roots (none lost, none twice);
// --exact-length: the distances between the points add up to the header's length (for
// coordinates that the five digits of the data keep exactly). --region-lengths: prints the
// length of the sections in each of the lists axonal, basal and apical. --d-lambda: every
// nseg, the soma's included, is the one that the d_lambda rule gives for the section's points
// as written (f 100 Hz, Ra 75 ohm cm and cm 1 uF/cm2 unless given).
//
// LORMA: the fcbs ranges are disjoint, each attached to an earlier index, and they, the dx
// statements and the diam statements each cover every index from 1 to the header's segment
// count less one exactly once; the procedures are numbered in order, cut at their size bounds
// and all called by geometry(); dx values and diameters are positive, and the dx values add
// up to the header's length.
//
// A model of an SWC or ASC input ends with section lists that hold every section once, each
// run of sections of an array in one list.
//
// Prints a line for each fault found (the first ten) and exits with 1 when there was any.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

int faults = 0;

// A fault at a line of the file, or of the file as a whole (line 0).
void fault(int line, const std::string& what) {
  if (++faults > 10) return;
  if (line > 0) std::printf("line %d: ", line);
  std::printf("%s\n", what.c_str());
}

std::string str(std::string_view text) {
  return std::string(text);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// Calls take(word) for each blank-separated word of the line.
template <class Take>
void for_each_word(std::string_view line, Take&& take) {
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size()) return;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    take(line.substr(at, end - at));
    at = end;
  }
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  for_each_word(line, [&](std::string_view w) { result.push_back(w); });
  return result;
}

// Only digits, signs, points, exponent letters and blanks: a line fscan() reads numbers from.
bool number_line(std::string_view line) {
  for (const char c : line) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
          c == 'e' || c == 'E' || blank(c))) {
      return false;
    }
  }
  return true;
}

bool to_int(std::string_view text, long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool to_number(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Takes a literal or a number off the front of a line, for the statement forms.
struct Cursor {
  std::string_view rest;

  bool literal(std::string_view text) {
    if (!rest.starts_with(text)) return false;
    rest.remove_prefix(text.size());
    return true;
  }
  bool integer(long& value) {
    std::size_t n = 0;
    while (n < rest.size() &&
           (std::isdigit(static_cast<unsigned char>(rest[n])) || rest[n] == '-')) {
      ++n;
    }
    if (!to_int(rest.substr(0, n), value)) return false;
    rest.remove_prefix(n);
    return true;
  }
  bool number(double& value) {
    const std::size_t n = std::min(rest.find(' '), rest.size());
    if (!to_number(rest.substr(0, n), value)) return false;
    rest.remove_prefix(n);
    return true;
  }
  bool done() const { return rest.empty(); }
};

bool near(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance * std::fabs(b);
}

// The totals of the header comment: the first lines of these forms.
struct Header {
  double length = NAN;
  long segments = -1;
  bool typed = false;  // read from SWC or ASC, whose neurites have types
};

Header read_header(const std::vector<std::string_view>& lines) {
  Header h;
  for (std::string_view line : lines) {
    if (line.ends_with("*/")) break;
    if (line == "source file syntax: SWC" || line == "source file syntax: Neurolucida ASC") {
      h.typed = true;
    }
    const auto w = words(line);
    if (std::isnan(h.length) && w.size() > 6 && w[1] == "branches" && w[2] == "totaling" &&
        w[4] == "um" && w[6] == "length,") {
      to_number(w[3], h.length);
    }
    if (h.segments < 0 && w.size() > 6 && w[1] == "tree" && w[3] == "translated" &&
        w[6] == "segments") {
      to_int(w[5], h.segments);
    }
  }
  if (std::isnan(h.length) || h.segments < 0) fault(0, "the header lacks the totals");
  return h;
}

struct Options {
  long neurites = -1;
  long tree_points = -1;
  bool exact_length = false;
  bool region_lengths = false;
  double d_lambda = 0;  // 0: nseg is not checked against the rule
  double frequency = 100;
  double ra = 75;
  double cm = 1;
};

// ---------------------------------------------------------------------------------------------
// KALVEN

struct Loop {
  std::string name;
  long last = 0;
};

struct Program {
  long soma_nseg = 1;
  std::vector<std::pair<std::string, long>> created;
  std::vector<std::string> connected;
  std::vector<Loop> geometry;
  std::vector<Loop> topology;
  std::size_t data_start = 0;  // the line after "geometry()"
};

std::string array_name(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return str(text.substr(0, text.find('[')));
}

// The program starts after the header comment, whose description may hold any text.
Program read_program(const std::vector<std::string_view>& lines) {
  Program p;
  std::size_t i = 0;
  while (i < lines.size() && !lines[i].ends_with("*/")) ++i;
  for (; i < lines.size() && lines[i] != "geometry()"; ++i) {
    std::string_view line = lines[i];
    Cursor c{line};
    long lo = 0;
    long hi = 0;
    if (line.starts_with("create    soma")) {
      while (line.ends_with(",\\") && i + 1 < lines.size()) {
        line = lines[++i];
        std::string_view entry = line.substr(0, line.size() - (line.ends_with(",\\") ? 2 : 0));
        Cursor e{entry};
        long count = 0;
        const std::string name = array_name(entry);
        if (!e.literal("          " + name + "[") || !e.integer(count) || !e.literal("]") ||
            !e.done()) {
          fault(static_cast<int>(i + 1), "create entry " + str(entry));
        }
        p.created.emplace_back(name, count);
      }
    } else if (line == "    soma {" && i + 1 < lines.size()) {
      Cursor n{lines[i + 1]};
      if (!n.literal("        nseg = ") || !n.integer(p.soma_nseg) || !n.done() ||
          p.soma_nseg < 1) {
        fault(static_cast<int>(i + 2), "the soma's nseg");
      }
    } else if (c.literal("    soma connect ")) {
      const std::string name = array_name(c.rest);
      if (!c.literal(name + "[0] (0), 0.5") || !c.done()) {
        fault(static_cast<int>(i + 1), "soma connect");
      }
      p.connected.push_back(name);
    } else if (c.literal("    for i = ") && c.integer(lo) && c.literal(",") && c.integer(hi) &&
               c.literal(" {") && c.done() && i + 1 < lines.size()) {
      const std::string_view body = lines[++i];
      const std::string name = array_name(body);
      if (body == "        " + name + "[i] {") {
        if (lo != 0) fault(static_cast<int>(i), "geometry loop from " + std::to_string(lo));
        p.geometry.push_back({name, hi});
      } else if (body == "        " + name + "[fscan()] connect " + name + "[i] (0), fscan()") {
        if (lo != 1) fault(static_cast<int>(i), "topology loop from " + std::to_string(lo));
        p.topology.push_back({name, hi});
      } else {
        fault(static_cast<int>(i + 1), "loop body " + str(body));
      }
    }
  }
  if (i == lines.size()) fault(0, "no call of geometry()");
  p.data_start = i + 1;
  return p;
}

struct Token {
  std::string_view text;
  int line;
  int block;  // 1 soma, 2 neurites, 3 connections
};

std::vector<Token> read_data(const std::vector<std::string_view>& lines, std::size_t start) {
  static constexpr std::string_view kHeadings[] = {
      "SOMA COORDINATES AND DIAMETERS:", "NEURITE COORDINATES AND DIAMETERS:", "CONNECTIONS:"};
  std::vector<Token> tokens;
  int block = 0;
  std::size_t i = start;
  for (; i < lines.size() && !lines[i].starts_with("/*"); ++i) {
    const std::string_view line = lines[i];
    const int number = static_cast<int>(i + 1);
    if (!number_line(line)) {
      if (line.find_first_of("0123456789") != std::string_view::npos) {
        fault(number, "a heading with a digit, which fscan() would read");
      }
      if (block >= 3 || line != kHeadings[block]) fault(number, "heading " + str(line));
      ++block;
      continue;
    }
    for_each_word(line, [&](std::string_view w) { tokens.push_back({w, number, block}); });
  }
  if (i == lines.size()) fault(0, "no end of the data blocks");
  return tokens;
}

struct Point {
  std::string_view x, y, z;
  bool operator==(const Point&) const = default;
};

struct SectionEnds {
  Point first, last;
};

// Hands out the data numbers as fscan() reads them.
class Scanner {
 public:
  explicit Scanner(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // False once the data are used up.
  bool number(int block, const char* what, double& value) {
    if (next_ == tokens_.size()) {
      fault(tokens_.empty() ? 0 : tokens_.back().line,
            std::string("the data end where geometry() reads ") + what);
      return false;
    }
    const Token& t = tokens_[next_++];
    if (t.block != block) fault(t.line, std::string(what) + " outside its block");
    if (!to_number(t.text, value)) fault(t.line, "not a number: " + str(t.text));
    line_ = t.line;
    text_ = t.text;
    return true;
  }
  bool count(int block, const char* what, long least, long& value) {
    double v = 0;
    if (!number(block, what, v)) return false;
    if (!to_int(text_, value) || value < least) fault(line_, std::string(what) + " " + str(text_));
    return true;
  }
  std::string_view text() const { return text_; }
  int line() const { return line_; }
  std::size_t left() const { return tokens_.size() - next_; }

 private:
  const std::vector<Token>& tokens_;
  std::size_t next_ = 0;
  std::string_view text_;
  int line_ = 0;
};

struct KalvenTotals {
  long nseg = 0;
  long points = 0;  // besides each section's start location
  double length = 0;
};

// What the checks by section need: its nseg, its length, and the sum over its pieces of the
// piece's length over the square root of the summed diameters at its ends (absolute values),
// from which the d_lambda rule follows.
struct SectionFacts {
  long nseg = 0;
  double length = 0;
  double lambda_sum = 0;
};

// Adds a piece from (a, da) to (b, db) to the facts.
void add_piece(SectionFacts& f, const double* a, const double* b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  const double ds = std::sqrt(dx * dx + dy * dy + dz * dz);
  f.length += ds;
  if (ds > 0) f.lambda_sum += ds / std::sqrt(std::fabs(a[3]) + std::fabs(b[3]));
}

bool read_sections(Scanner& in, const Loop& loop, std::vector<SectionEnds>& ends,
                   std::vector<SectionFacts>& facts, KalvenTotals& totals) {
  for (long s = 0; s <= loop.last; ++s) {
    long nseg = 0;
    long n = 0;
    if (!in.count(2, "nseg", 1, nseg) || !in.count(2, "a point count", 2, n)) return false;
    totals.nseg += nseg;
    totals.points += n - 1;
    SectionEnds e;
    SectionFacts f{nseg, 0, 0};
    double previous[4] = {0, 0, 0, 0};
    for (long k = 0; k < n; ++k) {
      double v[4];
      std::string_view text[3];
      for (int c = 0; c < 4; ++c) {
        if (!in.number(2, "a point", v[c])) return false;
        if (c < 3) text[c] = in.text();
      }
      if (v[3] == 0) fault(in.line(), "a diameter of 0");
      const Point here{text[0], text[1], text[2]};
      if (k == 0) {
        e.first = here;
      } else {
        add_piece(f, previous, v);
      }
      e.last = here;
      std::copy(v, v + 4, previous);
    }
    totals.length += f.length;
    ends.push_back(e);
    facts.push_back(f);
  }
  return true;
}

// The d_lambda rule: nseg from the pieces' sum, at most 32767, 1 for a section of no length.
long d_lambda_nseg(const SectionFacts& f, const Options& o) {
  if (f.length == 0) return 1;
  const double per_lambda =
      std::sqrt(2.0) * 1e-5 * std::sqrt(4 * std::numbers::pi * o.frequency * o.ra * o.cm);
  const double n = 2 * std::floor((f.lambda_sum * per_lambda / o.d_lambda + 0.9) / 2) + 1;
  return n > 32767 ? 32767 : static_cast<long>(n);
}

bool read_connections(Scanner& in, const Loop& loop, const std::vector<SectionEnds>& ends) {
  for (long s = 1; s <= loop.last; ++s) {
    long parent = 0;
    double position = 0;
    if (!in.count(3, "a parent section", 0, parent) || !in.number(3, "a position", position)) {
      return false;
    }
    const std::string where = loop.name + "[" + std::to_string(s) + "]";
    if (parent < 0 || parent >= s) {
      fault(in.line(), where + " attaches to " + std::to_string(parent));
    } else if (position == 1) {
      if (ends[s].first != ends[parent].last) {
        fault(in.line(), where + " does not start at the end of its parent");
      }
    } else if (position == 0) {
      if (parent != 0 || ends[s].first != ends[0].first) {
        fault(in.line(), where + " does not start at the start of section 0");
      }
    } else {
      fault(in.line(), where + " at position " + str(in.text()));
    }
  }
  return true;
}

// A typed model ends with the section lists: a fixed preamble, then, for every created array
// in creation order, its sections 0 to the last in runs, each run in the list of its
// region: "for i = FIRST,LAST NAME[i] LIST.append()". Others have none. Gives the list of
// each section of each array (none for an untyped model).
std::vector<std::vector<std::string>> check_section_lists(
    const std::vector<std::string_view>& lines, const Program& p, bool typed) {
  static constexpr std::string_view kPreamble[] = {
      "/*----------------------------------------------------------------*/",
      "\t\t\t\t\t/* section lists by neurite type */",
      "objref all, somatic, axonal, basal, apical",
      "all = new SectionList()",
      "somatic = new SectionList()",
      "axonal = new SectionList()",
      "basal = new SectionList()",
      "apical = new SectionList()",
      "forall all.append()",
      "soma somatic.append()",
  };
  std::vector<std::vector<std::string>> lists;
  const auto objref = std::find(lines.begin(), lines.end(), kPreamble[2]);
  if (!typed) {
    if (objref != lines.end()) fault(static_cast<int>(objref - lines.begin()) + 1, "section lists");
    return lists;
  }
  if (objref == lines.end() || objref - lines.begin() < 2) {
    fault(0, "no section lists");
    return lists;
  }
  std::size_t i = static_cast<std::size_t>(objref - lines.begin()) - 2;
  for (const std::string_view line : kPreamble) {
    if (i >= lines.size() || lines[i] != line) {
      fault(static_cast<int>(i + 1), "section lists: not " + str(line));
      return lists;
    }
    ++i;
  }
  for (const auto& [name, count] : p.created) {
    std::vector<std::string>& of_array = lists.emplace_back();
    while (static_cast<long>(of_array.size()) < count) {
      const long next = static_cast<long>(of_array.size());
      Cursor c{i < lines.size() ? lines[i] : std::string_view()};
      long first = 0;
      long last = 0;
      const bool head = c.literal("for i = ") && c.integer(first) && c.literal(",") &&
                        c.integer(last) && c.literal(" " + name + "[i] ");
      const std::string list = str(c.rest.substr(0, c.rest.find('.')));
      const bool known = list == "axonal" || list == "basal" || list == "apical";
      const std::string want = "for i = " + std::to_string(first) + "," + std::to_string(last) +
                               " " + name + "[i] " + list + ".append()";
      if (!head || !known || lines[i] != want || first != next || last < first || last >= count) {
        fault(static_cast<int>(i + 1), "section lists: not a run of " + name + "[" +
                                           std::to_string(next) +
                                           "] on: " + str(i < lines.size() ? lines[i] : ""));
        return {};
      }
      of_array.resize(static_cast<std::size_t>(last) + 1, list);
      ++i;
    }
  }
  if (i != lines.size()) fault(static_cast<int>(i + 1), "lines after the section lists");
  return lists;
}

void check_d_lambda(const std::string& where, const SectionFacts& f, const Options& o) {
  const long want = d_lambda_nseg(f, o);
  if (f.nseg != want) {
    fault(0, where + " has nseg " + std::to_string(f.nseg) + ", the d_lambda rule gives " +
                 std::to_string(want));
  }
}

// The length of the sections in each list, as "LIST LENGTH" lines.
void print_region_lengths(const Program& p, const std::vector<std::vector<std::string>>& lists,
                          const std::vector<std::vector<SectionFacts>>& facts) {
  double axonal = 0, basal = 0, apical = 0;
  for (std::size_t i = 0; i < facts.size() && i < lists.size(); ++i) {
    for (std::size_t s = 0; s < facts[i].size() && s < lists[i].size(); ++s) {
      const std::string& list = lists[i][s];
      (list == "axonal" ? axonal : list == "apical" ? apical : basal) += facts[i][s].length;
    }
  }
  if (lists.size() != p.geometry.size()) fault(0, "no section lists to measure");
  std::printf("axonal %.9g\nbasal %.9g\napical %.9g\n", axonal, basal, apical);
}

void check_kalven(const std::vector<std::string_view>& lines, const Options& o) {
  const Header header = read_header(lines);
  const Program p = read_program(lines);
  if (p.geometry.size() != p.created.size() || p.topology.size() != p.created.size() ||
      p.connected.size() != p.created.size()) {
    fault(0, std::to_string(p.created.size()) + " neurites created, " +
                 std::to_string(p.connected.size()) + " connected to the soma, " +
                 std::to_string(p.geometry.size()) + " and " + std::to_string(p.topology.size()) +
                 " loops");
    return;
  }
  for (std::size_t i = 0; i < p.created.size(); ++i) {
    const auto& [name, count] = p.created[i];
    if (p.connected[i] != name || p.geometry[i].name != name || p.topology[i].name != name ||
        p.geometry[i].last + 1 != count || p.topology[i].last + 1 != count) {
      fault(0, "the loops of " + name + " do not match its " + std::to_string(count) + " sections");
      return;
    }
  }
  if (o.neurites >= 0 && static_cast<long>(p.created.size()) != o.neurites) {
    fault(0, std::to_string(p.created.size()) + " neurites, not " + std::to_string(o.neurites));
  }
  const std::vector<std::vector<std::string>> lists = check_section_lists(lines, p, header.typed);

  const std::vector<Token> tokens = read_data(lines, p.data_start);
  Scanner in(tokens);
  long n_soma = 0;
  if (!in.count(1, "the soma point count", 0, n_soma)) return;
  SectionFacts soma{1, 0, 0};
  double previous[4];
  for (long k = 0; k < n_soma; ++k) {
    double v[4];
    for (double& c : v) {
      if (!in.number(1, "a soma point", c)) return;
    }
    if (k > 0) add_piece(soma, previous, v);
    std::copy(v, v + 4, previous);
  }
  soma.nseg = p.soma_nseg;
  KalvenTotals totals;
  totals.nseg = soma.nseg - 1;  // the header counts the soma as one segment or by its nseg
  std::vector<std::vector<SectionEnds>> ends(p.geometry.size());
  std::vector<std::vector<SectionFacts>> facts(p.geometry.size());
  for (std::size_t i = 0; i < p.geometry.size(); ++i) {
    if (!read_sections(in, p.geometry[i], ends[i], facts[i], totals)) return;
  }
  if (o.d_lambda > 0) {
    check_d_lambda("soma", soma, o);
    for (std::size_t i = 0; i < facts.size(); ++i) {
      for (std::size_t s = 0; s < facts[i].size(); ++s) {
        check_d_lambda(p.geometry[i].name + "[" + std::to_string(s) + "]", facts[i][s], o);
      }
    }
  }
  if (o.region_lengths) print_region_lengths(p, lists, facts);
  for (std::size_t i = 0; i < p.topology.size(); ++i) {
    if (!read_connections(in, p.topology[i], ends[i])) return;
  }
  if (in.left() != 0) fault(in.line(), std::to_string(in.left()) + " numbers that nothing reads");
  if (totals.nseg + 1 != header.segments) {
    fault(0, "nseg adds up to " + std::to_string(totals.nseg + 1) +
                 " segments with the soma, the header counts " + std::to_string(header.segments));
  }
  if (o.tree_points >= 0 && o.neurites >= 0 && totals.points != o.tree_points - o.neurites) {
    fault(0, "the sections hold " + std::to_string(totals.points) +
                 " points besides their start, " + "the cell " +
                 std::to_string(o.tree_points - o.neurites) + " besides its roots");
  }
  if (o.exact_length && !near(totals.length, header.length, 1e-5)) {
    fault(0, "the sections are " + std::to_string(totals.length) + " um long, the header says " +
                 std::to_string(header.length));
  }
}

// ---------------------------------------------------------------------------------------------
// LORMA

enum Kind { kTopology, kDx, kDiam, kKinds };
constexpr const char* kKindNames[kKinds] = {"topology", "dx", "diam"};

class Coverage {
 public:
  void add(int kind, long first, long last, int line) {
    if (first < 1 || last < first || last > 100000000) {
      fault(line, std::string(kKindNames[kind]) + " range " + std::to_string(first) + "-" +
                      std::to_string(last));
      return;
    }
    auto& c = counts_[kind];
    if (static_cast<std::size_t>(last) >= c.size()) c.resize(static_cast<std::size_t>(last) + 1);
    for (long k = first; k <= last; ++k) ++c[static_cast<std::size_t>(k)];
    top_ = std::max(top_, last);
  }
  long top() const { return top_; }
  // The first index not covered exactly once by every kind, or 0.
  long first_gap() const {
    for (long k = 1; k <= top_; ++k) {
      for (const auto& c : counts_) {
        const auto at = static_cast<std::size_t>(k);
        if (at >= c.size() || c[at] != 1) return k;
      }
    }
    return 0;
  }

 private:
  std::vector<int> counts_[kKinds];
  long top_ = 0;
};

struct Procedures {
  std::vector<int> sizes[kKinds];  // table entries (topology) or statements, by number
  std::vector<std::string> called;
};

bool positive(double v, int line) {
  if (v > 0) return true;
  fault(line, "a value of " + std::to_string(v));
  return false;
}

// "    for (i=first; i<=last; i=i+1)\t{ " and the array name with "[i] = ".
bool loop_head(Cursor& c, const char* array, long& first, long& last) {
  return c.literal("    for (i=") && c.integer(first) && c.literal("; i<=") && c.integer(last) &&
         c.literal("; i=i+1)\t{ ") && c.literal(array) && c.literal("[i] = ");
}

// One dx or diam statement; returns the number of statements it is (1), or 0 when malformed.
int read_interval(int kind, std::string_view line, int number, Coverage& coverage, double& dx_sum) {
  const char* array = kKindNames[kind];
  Cursor c{line};
  long first = 0;
  long last = 0;
  double v = 0;
  if (c.literal("    ") && c.literal(array) && c.literal("[") && c.integer(first) &&
      c.literal("] = ") && c.number(v) && c.done()) {
    coverage.add(kind, first, first, number);
    positive(v, number);
    if (kind == kDx) dx_sum += v;
    return 1;
  }
  c = Cursor{line};
  if (!loop_head(c, array, first, last) || !c.number(v)) return 0;
  coverage.add(kind, first, last, number);
  positive(v, number);
  if (c.literal(" }") && c.done()) {
    if (kind == kDx) dx_sum += v * static_cast<double>(last - first + 1);
    return 1;
  }
  char sign = 0;
  double slope = 0;
  long at = 0;
  if (kind != kDiam) return 0;
  if (c.literal(" + ")) {
    sign = '+';
  } else if (c.literal(" - ")) {
    sign = '-';
  } else {
    return 0;
  }
  const std::size_t star = c.rest.find('*');
  if (star == std::string_view::npos || !to_number(c.rest.substr(0, star), slope)) return 0;
  c.rest.remove_prefix(star);
  if (!c.literal("*(i-") || !c.integer(at) || !c.literal(") }") || !c.done() || at != first) {
    return 0;
  }
  if (positive(slope, number) && sign == '-') {
    positive(v - slope * static_cast<double>(last - first), number);
  }
  return 1;
}

void check_lorma(const std::vector<std::string_view>& lines) {
  const Header header = read_header(lines);
  Procedures procs;
  Coverage coverage;
  double dx_sum = 0;
  int kind = -1;  // the procedure being read
  int size = 0;
  bool in_geometry = false;
  bool soma_called = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int number = static_cast<int>(i + 1);
    if (kind < 0) {
      Cursor c{line};
      long n = 0;
      if (c.literal("proc init_")) {
        for (int k = 0; k < kKinds; ++k) {
          Cursor d = c;
          if (d.literal(kKindNames[k]) && d.literal("_") && d.integer(n) &&
              d.literal(k == kTopology ? "() {" : "() { local i") && d.done()) {
            kind = k;
          }
        }
        if (kind < 0) fault(number, "procedure " + str(line));
        if (kind >= 0 && n != static_cast<long>(procs.sizes[kind].size())) {
          fault(number, "procedure number " + std::to_string(n));
        }
        for (int later = kind + 1; kind >= 0 && later < kKinds; ++later) {
          if (!procs.sizes[later].empty()) fault(number, "procedures out of order");
        }
        size = 0;
      } else if (line == "proc geometry() {") {
        in_geometry = true;
      } else if (in_geometry && line.starts_with("    init_")) {
        procs.called.push_back(str(line.substr(4)));
      }
      continue;
    }
    if (line.empty()) continue;
    if (line == "}") {
      procs.sizes[kind].push_back(size);
      kind = -1;
      continue;
    }
    if (kind == kTopology) {
      Cursor c{line};
      long first = 0, last = 0, root = 0;
      const bool soma_call = line == "    fcbs(0)";
      if (soma_call != (procs.sizes[kTopology].empty() && size == 0 && !soma_called)) {
        fault(number, "the soma call fcbs(0) belongs at the start of init_topology_0");
      }
      if (soma_call) {
        soma_called = true;
      } else if (c.literal("    fcbs(") && c.integer(first) && c.literal(", ") && c.integer(last) &&
                 c.literal(", ") && c.integer(root) && c.literal(")") && c.done()) {
        coverage.add(kTopology, first, last, number);
        if (root < 0 || root >= first) fault(number, "fcbs attached to " + std::to_string(root));
        ++size;
      } else {
        fault(number, "topology statement " + str(line));
      }
      continue;
    }
    const int statements = read_interval(kind, line, number, coverage, dx_sum);
    if (statements == 0) fault(number, std::string(kKindNames[kind]) + " statement " + str(line));
    size += statements;
  }
  if (kind >= 0) fault(static_cast<int>(lines.size()), "an unfinished procedure");

  std::vector<std::string> expected;
  for (int k = 0; k < kKinds; ++k) {
    const auto& sizes = procs.sizes[k];
    if (sizes.empty()) fault(0, std::string("no ") + kKindNames[k] + " procedure");
    for (std::size_t n = 0; n < sizes.size(); ++n) {
      expected.push_back("init_" + std::string(kKindNames[k]) + "_" + std::to_string(n) + "()");
      const bool last = n + 1 == sizes.size();
      const bool fits = k == kTopology ? (sizes[n] == 997 || (last && sizes[n] < 997))
                                       : (sizes[n] <= 999 && (last || sizes[n] >= 998));
      if (!fits) {
        fault(0, "init_" + std::string(kKindNames[k]) + "_" + std::to_string(n) + " holds " +
                     std::to_string(sizes[n]));
      }
    }
  }
  if (procs.called != expected) fault(0, "geometry() does not call each procedure once, in order");
  if (const long gap = coverage.first_gap(); gap != 0) {
    fault(0, "index " + std::to_string(gap) + " is not covered once by fcbs, dx and diam");
  }
  if (coverage.top() + 1 != header.segments) {
    fault(0, "the statements cover " + std::to_string(coverage.top() + 1) +
                 " segments, the header counts " + std::to_string(header.segments));
  }
  if (!near(dx_sum, header.length, 1e-5)) {
    fault(0, "the dx values add up to " + std::to_string(dx_sum) + " um, the header says " +
                 std::to_string(header.length));
  }
}

[[noreturn]] void usage() {
  std::fputs(
      "Usage: check_model kalven|lorma MODEL [--neurites=N] [--tree-points=N] [--exact-length]\n"
      "       [--region-lengths] [--d-lambda=F [--frequency=HZ] [--ra=OHM_CM] [--cm=UF_PER_CM2]]\n",
      stderr);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string_view syntax = argv[1];
  Options o;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--neurites=")) {
      if (!to_int(arg.substr(11), o.neurites)) usage();
    } else if (arg.starts_with("--tree-points=")) {
      if (!to_int(arg.substr(14), o.tree_points)) usage();
    } else if (arg == "--exact-length") {
      o.exact_length = true;
    } else if (arg == "--region-lengths") {
      o.region_lengths = true;
    } else if (arg.starts_with("--d-lambda=")) {
      if (!to_number(arg.substr(11), o.d_lambda) || !(o.d_lambda > 0)) usage();
    } else if (arg.starts_with("--frequency=")) {
      if (!to_number(arg.substr(12), o.frequency)) usage();
    } else if (arg.starts_with("--ra=")) {
      if (!to_number(arg.substr(5), o.ra)) usage();
    } else if (arg.starts_with("--cm=")) {
      if (!to_number(arg.substr(5), o.cm)) usage();
    } else {
      usage();
    }
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::string text;
  if (file) {
    file.seekg(0, std::ios::end);
    text.resize(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (!file) {
    std::perror(argv[2]);
    return 2;
  }
  const std::vector<std::string_view> lines = split_lines(text);
  if (syntax == "kalven") {
    check_kalven(lines, o);
  } else if (syntax == "lorma") {
    check_lorma(lines);
  } else {
    usage();
  }
  return faults == 0 ? 0 : 1;
}
