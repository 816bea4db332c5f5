// Neurolucida ASC: a tokenizer and a parser of the nested forms. The whole input is held as
// one text, so that tokens are views into it and a form can be looked ahead into (a text
// annotation is known only by a string among its items). Every open list lives on a heap
// stack of the parser, never on the call stack: files nest splits many thousands deep.
#include "readers/asc_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "util/alloc.h"

namespace arborix {
namespace {

enum class Tok : unsigned char {
  open,
  close,
  bar,
  less,
  greater,
  comma,
  number,  // an atom that begins like a number: a digit, a sign or a point
  word,    // any other atom
  string,
  unterminated_string,
  end,
};

struct Token {
  Tok kind = Tok::end;
  std::string_view text;
  int line = 0;
};

enum class CharClass : unsigned char { atom, blank, newline, single, quote, comment };

constexpr std::array<CharClass, 256> make_char_classes() {
  std::array<CharClass, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\v', '\f'}) {
    classes[static_cast<unsigned char>(c)] = CharClass::blank;
  }
  classes['\n'] = CharClass::newline;
  for (const char c : {'(', ')', '|', '<', '>', ','}) {
    classes[static_cast<unsigned char>(c)] = CharClass::single;
  }
  classes['"'] = CharClass::quote;
  classes[';'] = CharClass::comment;
  return classes;
}

constexpr std::array<CharClass, 256> kCharClasses = make_char_classes();

CharClass class_of(char c) {
  return kCharClasses[static_cast<unsigned char>(c)];
}

Tok single_kind(char c) {
  switch (c) {
    case '(':
      return Tok::open;
    case ')':
      return Tok::close;
    case '|':
      return Tok::bar;
    case '<':
      return Tok::less;
    case '>':
      return Tok::greater;
    default:
      return Tok::comma;
  }
}

// A cheap value: copying it gives an independent look-ahead.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  Token next() {
    if (has_ahead_) {
      has_ahead_ = false;
      return ahead_;
    }
    return scan();
  }
  const Token& peek() {
    if (!has_ahead_) {
      ahead_ = scan();
      has_ahead_ = true;
    }
    return ahead_;
  }

 private:
  Token scan();
  Token string_token();
  Token atom_token();

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token ahead_;
  bool has_ahead_ = false;
};

Token Tokenizer::scan() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    switch (class_of(c)) {
      case CharClass::blank:
        ++pos_;
        break;
      case CharClass::newline:
        ++pos_;
        ++line_;
        break;
      case CharClass::comment:
        pos_ = std::min(text_.find('\n', pos_), text_.size());
        break;
      case CharClass::single:
        return {single_kind(c), text_.substr(pos_++, 1), line_};
      case CharClass::quote:
        return string_token();
      case CharClass::atom:
        return atom_token();
    }
  }
  return {Tok::end, {}, line_};
}

Token Tokenizer::string_token() {
  const std::size_t close = text_.find('"', pos_ + 1);
  const int line = line_;
  if (close == std::string_view::npos) {
    const std::string_view rest = text_.substr(pos_);
    pos_ = text_.size();
    return {Tok::unterminated_string, rest, line};
  }
  const std::string_view quoted = text_.substr(pos_, close + 1 - pos_);
  line_ += static_cast<int>(std::count(quoted.begin(), quoted.end(), '\n'));
  pos_ = close + 1;
  return {Tok::string, quoted, line};
}

Token Tokenizer::atom_token() {
  const std::size_t start = pos_;
  while (pos_ < text_.size() && class_of(text_[pos_]) == CharClass::atom) ++pos_;
  const std::string_view atom = text_.substr(start, pos_ - start);
  const char first = atom.front();
  const bool numeric =
      (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
  return {numeric ? Tok::number : Tok::word, atom, line_};
}

// Plain decimals of at most 15 digits and no exponent, as tracers write them: digits / 10^k is
// one correctly rounded division of two exact doubles, the value from_chars gives too.
bool read_short_decimal(std::string_view text, double& value) {
  static constexpr std::array<double, 16> kPowersOfTen{
      1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  if (at != end && (negative || *at == '+')) ++at;
  const auto is_digit_at = [&] { return at != end && static_cast<unsigned>(*at - '0') < 10u; };
  std::uint64_t digits = 0;  // past 15 digits it may wrap, but is then not used
  const char* const first = at;
  for (; is_digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  const std::ptrdiff_t whole_digits = at - first;
  std::ptrdiff_t fraction = 0;
  if (at != end && *at == '.') {
    const char* const point = ++at;
    for (; is_digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    fraction = at - point;
  }
  const std::ptrdiff_t count = whole_digits + fraction;
  if (at != end || count == 0 || count > 15) return false;
  value = static_cast<double>(digits) / kPowersOfTen[static_cast<std::size_t>(fraction)];
  if (negative) value = -value;
  return true;
}

// The whole atom as a double, as from_chars reads it (decimal only), with an optional '+'.
std::optional<double> number_of(std::string_view text) {
  double value = 0.0;
  if (read_short_decimal(text, value)) return value;
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "inf" and "nan" are words that read as numbers: they begin a point all the same.
bool begins_point(const Token& t) {
  return t.kind == Tok::number || (t.kind == Tok::word && number_of(t.text).has_value());
}

// A token as a message shows it: quoted, cut short, control bytes replaced.
std::string shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string out = "'";
  for (const char c : text.substr(0, kLongest)) out += c >= ' ' && c <= '~' ? c : '?';
  if (text.size() > kLongest) out += "...";
  return out + "'";
}

constexpr std::array<std::string_view, 7> kTerminalWords{"Normal",    "Incomplete", "High",  "Low",
                                                         "Generated", "Midpoint",   "Origin"};

// The marker shapes of the tracing software; a form naming its markers with (Name "...") is
// a marker set whatever its shape.
constexpr std::array<std::string_view, 38> kMarkerWords{"Dot",
                                                        "OpenCircle",
                                                        "FilledCircle",
                                                        "Circle1",
                                                        "Circle2",
                                                        "Circle3",
                                                        "Circle4",
                                                        "Circle5",
                                                        "Circle6",
                                                        "Circle7",
                                                        "Circle8",
                                                        "Circle9",
                                                        "DoubleCircle",
                                                        "Cross",
                                                        "Plus",
                                                        "Asterisk",
                                                        "Flower",
                                                        "Flower2",
                                                        "Flower3",
                                                        "OpenStar",
                                                        "FilledStar",
                                                        "OpenSquare",
                                                        "FilledSquare",
                                                        "OpenDiamond",
                                                        "FilledDiamond",
                                                        "OpenUpTriangle",
                                                        "FilledUpTriangle",
                                                        "OpenDownTriangle",
                                                        "FilledDownTriangle",
                                                        "TriStar",
                                                        "SnowFlake",
                                                        "Splat",
                                                        "Pinwheel",
                                                        "GunSight",
                                                        "MalteseCross",
                                                        "Clock",
                                                        "Square",
                                                        "Marker"};

bool one_of(std::string_view word, const auto& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<NeuriteType> tree_type(std::string_view word) {
  if (word == "Dendrite") return NeuriteType::dendrite;
  if (word == "Axon") return NeuriteType::axon;
  if (word == "Apical") return NeuriteType::apical;
  return std::nullopt;
}

bool same_place(Point3 a, Point3 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct PointValues {
  Point3 at;
  double diam = 0.0;
};

// Things skipped, for one warning line each.
struct Skips {
  int count = 0;
  int first_line = 0;

  void add(int line) {
    if (count++ == 0) first_line = line;
  }
};

// A branch of the tree being read: a run of points, then perhaps a split into branches.
struct Branch {
  int attach = -1;            // the point it hangs from; -1 for the first branch of a tree
  int last = -1;              // its latest point (attach while it has none of its own)
  int line = 0;               // where it begins: its '(' or '|'
  bool has_point = false;     // a point of its own, or the dropped copy of the one it hangs from
  bool split = false;         // its branches were given: no point may follow
  std::string_view terminal;  // the word that ended it
};

struct OpenSplit {
  Branch parent;
  int line = 0;  // of its '('
};

class AscParser {
 public:
  AscParser(std::string_view name, std::string_view text, WarningSink& warnings)
      : name_(name), text_(text), tokens_(text), warnings_(warnings) {}

  ImportedCell parse();

 private:
  Token next();
  const Token& peek();
  [[noreturn]] void fail(int line, std::string_view what) const;
  [[noreturn]] void fail_open(int line, char opener = '(') const;

  void top_form(const Token& open);
  void top_word_form(const Token& open);
  bool is_text_annotation() const;
  void read_contour(const Token& open);
  PointValues read_point(const Token& open);
  bool skip_form(const Token& open);
  void skip_spine(const Token& less);

  void read_tree(int line, NeuriteType type);
  void tree_item(const Token& t);
  void tree_list(const Token& open);
  void tree_point(const Token& open);
  void tree_form(const Token& open);
  void open_split(const Token& open);
  bool close_branch();
  void next_branch(const Token& bar);
  void finish_branch() const;
  void terminal_word(const Token& t);

  void warn(const Skips& skips, std::string_view one, std::string_view many);
  ImportedSoma build_soma();

  std::string_view name_;
  std::string_view text_;
  Tokenizer tokens_;
  WarningSink& warnings_;
  ImportedCell cell_;

  // The tree being read.
  ImportedNeurite* neurite_ = nullptr;
  int tree_line_ = 0;
  Branch branch_;
  std::vector<OpenSplit> splits_;

  std::vector<int> open_lines_;                     // of the lists open in a skipped form
  std::vector<std::vector<Point3>> soma_contours_;  // each in tracing order
  Skips other_contours_;
  Skips empty_somata_;
  Skips markers_;
  Skips spines_;
};

Token AscParser::next() {
  const Token t = tokens_.next();
  if (t.kind == Tok::unterminated_string) fail_open(t.line, '"');
  return t;
}

const Token& AscParser::peek() {
  const Token& t = tokens_.peek();
  if (t.kind == Tok::unterminated_string) fail_open(t.line, '"');
  return t;
}

void AscParser::fail(int line, std::string_view what) const {
  throw input_line_error(name_, what, line);
}

void AscParser::fail_open(int line, char opener) const {
  throw RunError{1, std::string(name_) + ": '" + opener + "' opened in line " +
                        std::to_string(line) + " is not closed at the end of the file\n"};
}

ImportedCell AscParser::parse() {
  const int first_line = peek().line;
  std::size_t start = 0;
  for (int line = 1; line < first_line && start < text_.size(); ++line) {
    start = std::min(text_.find('\n', start), text_.size() - 1) + 1;
  }
  cell_.description = std::string(text_.substr(0, start));
  for (;;) {
    const Token t = next();
    switch (t.kind) {
      case Tok::end:
        cell_.soma = build_soma();
        warn(other_contours_, "contour that is not a cell body",
             "contours that are not a cell body");
        warn(empty_somata_, "cell body contour without points",
             "cell body contours without points");
        warn(markers_, "marker set", "marker sets");
        warn(spines_, "spine", "spines");
        return std::move(cell_);
      case Tok::open:
        top_form(t);
        break;
      case Tok::close:
        fail(t.line, "')' with nothing open");
      default:
        fail(t.line, "unexpected " + shown(t.text) + " outside any form");
    }
  }
}

void AscParser::warn(const Skips& skips, std::string_view one, std::string_view many) {
  if (skips.count == 0) return;
  std::string text = "arborix: WARNING: " + std::string(name_) + ": " +
                     std::to_string(skips.count) + " " + std::string(skips.count == 1 ? one : many);
  text += skips.count == 1 ? " skipped in line " : " skipped, the first in line ";
  text += std::to_string(skips.first_line) + "\n";
  warnings_.warn(WarningKind::input, text);
}

void AscParser::top_form(const Token& open) {
  const Token& first = peek();
  switch (first.kind) {
    case Tok::string:
      return read_contour(open);
    case Tok::word:
      if (!begins_point(first)) return top_word_form(open);
      [[fallthrough]];
    case Tok::number:
      fail(first.line, "point outside any tree");
    default:
      if (is_text_annotation()) {
        skip_form(open);
        return;
      }
      read_tree(open.line, NeuriteType::dendrite);
  }
}

// (Dendrite ...) is a tree typed by its first word; any other word opens metadata or a
// marker set.
void AscParser::top_word_form(const Token& open) {
  const std::string_view word = peek().text;
  if (const auto type = tree_type(word)) {
    next();
    return read_tree(open.line, *type);
  }
  if (skip_form(open) || one_of(word, kMarkerWords)) markers_.add(open.line);
}

// A string among the items of a form that is not a contour marks a text annotation. Its items
// are a few forms and a single point, so the look-ahead stops at a second point, a split, a
// spine or a bare word: those belong to a tree.
bool AscParser::is_text_annotation() const {
  Tokenizer probe = tokens_;
  int depth = 1;
  int points = 0;
  for (;;) {
    const Token t = probe.next();
    switch (t.kind) {
      case Tok::string:
        if (depth == 1) return true;
        break;
      case Tok::open:
        if (++depth == 2) {
          const Token& first = probe.peek();
          if (first.kind == Tok::open || (begins_point(first) && ++points > 1)) return false;
        }
        break;
      case Tok::close:
        if (--depth == 0) return false;
        break;
      case Tok::bar:
      case Tok::less:
      case Tok::word:
        if (depth == 1) return false;
        break;
      case Tok::unterminated_string:
      case Tok::end:
        return false;
      default:
        break;
    }
  }
}

void AscParser::read_contour(const Token& open) {
  next();  // its name
  std::vector<Point3> contour;
  bool cell_body = false;
  for (;;) {
    const Token t = next();
    if (t.kind == Tok::close) break;
    if (t.kind == Tok::end) fail_open(open.line);
    if (t.kind != Tok::open) fail(t.line, "unexpected " + shown(t.text) + " in a contour");
    if (begins_point(peek())) {
      contour.push_back(read_point(t).at);
      continue;
    }
    cell_body = cell_body || (peek().kind == Tok::word && peek().text == "CellBody");
    skip_form(t);
  }
  if (!cell_body) {
    other_contours_.add(open.line);
  } else if (contour.empty()) {
    empty_somata_.add(open.line);
  } else {
    soma_contours_.push_back(std::move(contour));
  }
}

// (x y z d), perhaps followed by a section label such as S1.
PointValues AscParser::read_point(const Token& open) {
  std::array<double, 4> values{};
  std::size_t count = 0;
  for (;;) {
    const Token t = next();
    switch (t.kind) {
      case Tok::close:
        if (count < values.size()) fail(open.line, "point with fewer than 4 numbers");
        return {{values[0], values[1], values[2]}, values[3]};
      case Tok::number:
      case Tok::word: {
        const bool label = t.kind == Tok::word && !begins_point(t);
        if (count == values.size()) {
          if (label) break;
          fail(t.line, "more than 4 numbers in a point");
        }
        const std::optional<double> value = number_of(t.text);
        if (value && std::isfinite(*value)) {
          values[count++] = *value;
          break;
        }
        if (label && peek().kind == Tok::close) fail(open.line, "point with fewer than 4 numbers");
        fail(t.line, "invalid number " + shown(t.text) + " in a point");
      }
      case Tok::end:
        fail_open(open.line);
      default:
        fail(t.line, "unexpected " + shown(t.text) + " in a point");
    }
  }
}

// Skips to the ')' that closes `open`. True when one of its items is (Name ...): a marker set.
bool AscParser::skip_form(const Token& open) {
  bool named = false;
  open_lines_.assign(1, open.line);
  while (!open_lines_.empty()) {
    const Token t = next();
    switch (t.kind) {
      case Tok::open:
        if (open_lines_.size() == 1 && peek().kind == Tok::word && peek().text == "Name") {
          named = true;
        }
        open_lines_.push_back(t.line);
        break;
      case Tok::close:
        open_lines_.pop_back();
        break;
      case Tok::end:
        fail_open(open_lines_.back());
      default:
        break;
    }
  }
  return named;
}

// < (Class 4 "none") (Color ...) (Generated 0) (x y z d) >
void AscParser::skip_spine(const Token& less) {
  spines_.add(less.line);
  for (;;) {
    const Token t = next();
    switch (t.kind) {
      case Tok::greater:
        return;
      case Tok::open:
        skip_form(t);
        break;
      case Tok::end:
        fail_open(less.line, '<');
      case Tok::close:
        fail(t.line, "spine opened in line " + std::to_string(less.line) +
                         " not closed with '>' before the ')'");
      default:
        fail(t.line, "unexpected " + shown(t.text) + " in a spine");
    }
  }
}

void AscParser::read_tree(int line, NeuriteType type) {
  neurite_ = &cell_.neurites.emplace_back();
  neurite_->type = type;
  tree_line_ = line;
  branch_ = Branch{};
  branch_.line = line;
  splits_.clear();
  for (;;) {
    const Token t = next();
    if (t.kind != Tok::close) {
      tree_item(t);
    } else if (close_branch()) {
      return;
    }
  }
}

void AscParser::tree_item(const Token& t) {
  switch (t.kind) {
    case Tok::open:
      return tree_list(t);
    case Tok::bar:
      return next_branch(t);
    case Tok::less:
      return skip_spine(t);
    case Tok::word:
      return terminal_word(t);
    case Tok::end:
      fail_open(splits_.empty() ? tree_line_ : splits_.back().line);
    default:
      fail(t.line, "unexpected " + shown(t.text) + " in a tree");
  }
}

void AscParser::tree_list(const Token& open) {
  const Token& first = peek();
  if (begins_point(first)) return tree_point(open);
  if (first.kind == Tok::word) return tree_form(open);
  open_split(open);
}

void AscParser::tree_point(const Token& open) {
  if (!branch_.terminal.empty()) {
    fail(open.line, "point after the terminal word " + shown(branch_.terminal));
  }
  if (branch_.split) fail(open.line, "point after the split that ends its branch");
  const PointValues p = read_point(open);
  std::vector<ImportedPoint>& points = neurite_->points;
  // A branch that begins where its parent ends repeats the branch point.
  if (!branch_.has_point && branch_.attach >= 0 && same_place(points[branch_.attach].at, p.at)) {
    branch_.has_point = true;
    return;
  }
  points.push_back({p.at, p.diam, branch_.last, open.line});
  branch_.last = static_cast<int>(points.size() - 1);
  branch_.has_point = true;
}

// (Color ...), the tree's type, or a marker set among its points.
void AscParser::tree_form(const Token& open) {
  const Token word = peek();
  const bool named = skip_form(open);
  if (word.text == "Color") return;
  if (const auto type = tree_type(word.text)) {
    neurite_->type = *type;
    return;
  }
  if (!named && !one_of(word.text, kMarkerWords)) {
    fail(word.line, "unknown word " + shown(word.text) + " in a tree");
  }
  markers_.add(open.line);
}

void AscParser::open_split(const Token& open) {
  if (!branch_.terminal.empty()) {
    fail(open.line, "split after the terminal word " + shown(branch_.terminal));
  }
  if (branch_.split) fail(open.line, "second split of one branch");
  if (!branch_.has_point) fail(open.line, "split before any point of its branch");
  splits_.push_back({branch_, open.line});
  Branch first;
  first.attach = first.last = branch_.last;
  first.line = open.line;
  branch_ = first;
}

// True when the ')' closed the tree itself.
bool AscParser::close_branch() {
  finish_branch();
  if (splits_.empty()) return true;
  branch_ = splits_.back().parent;
  branch_.split = true;
  splits_.pop_back();
  return false;
}

void AscParser::next_branch(const Token& bar) {
  if (splits_.empty()) fail(bar.line, "'|' outside a split");
  finish_branch();
  Branch sibling;
  sibling.attach = sibling.last = splits_.back().parent.last;
  sibling.line = bar.line;
  branch_ = sibling;
}

void AscParser::finish_branch() const {
  if (branch_.has_point) return;
  if (splits_.empty()) fail(tree_line_, "tree with no point");
  fail(branch_.line, "branch with no point");
}

void AscParser::terminal_word(const Token& t) {
  if (!one_of(t.text, kTerminalWords)) fail(t.line, "unknown word " + shown(t.text) + " in a tree");
  if (branch_.terminal.empty()) branch_.terminal = t.text;
}

// The area-weighted centroid and the area of a contour in the x-y plane; its z is the mean.
ImportedSomaPoint soma_point(const std::vector<Point3>& points) {
  const Point3 origin = points.front();  // differences keep the sums exact enough
  double twice_area = 0.0, cx = 0.0, cy = 0.0, mx = 0.0, my = 0.0, mz = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point3& a = points[i];
    const Point3& b = points[(i + 1) % points.size()];
    const double ax = a.x - origin.x, ay = a.y - origin.y;
    const double bx = b.x - origin.x, by = b.y - origin.y;
    const double cross = ax * by - bx * ay;
    twice_area += cross;
    cx += (ax + bx) * cross;
    cy += (ay + by) * cross;
    mx += ax;
    my += ay;
    mz += a.z;
  }
  const auto n = static_cast<double>(points.size());
  ImportedSomaPoint p;
  if (twice_area != 0.0) {
    p.at = {origin.x + cx / (3.0 * twice_area), origin.y + cy / (3.0 * twice_area), mz / n};
  } else {
    p.at = {origin.x + mx / n, origin.y + my / n, mz / n};
  }
  p.diam = 2.0 * std::sqrt(std::fabs(twice_area) / 2.0 / std::numbers::pi);
  return p;
}

ImportedSoma AscParser::build_soma() {
  ImportedSoma soma;
  if (soma_contours_.size() == 1) {
    soma.outline = std::move(soma_contours_.front());
    soma.note = "from 1 soma contour";
    return soma;
  }
  for (const auto& contour : soma_contours_) soma.points.push_back(soma_point(contour));
  std::stable_sort(
      soma.points.begin(), soma.points.end(),
      [](const ImportedSomaPoint& a, const ImportedSomaPoint& b) { return a.at.z < b.at.z; });
  if (!soma.points.empty()) {
    soma.note = "from " + std::to_string(soma.points.size()) + " soma contours";
  }
  return soma;
}

}  // namespace

bool looks_like_asc(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    for (const char c : line) {
      if (c == ';') break;  // a comment, to the end of its line
      if (class_of(c) != CharClass::blank) return c == '(';
    }
  }
  return false;
}

ImportedCell read_asc(std::string_view input_name, LineReader& input, WarningSink& warnings) {
  try {
    std::string storage;
    std::string_view text;
    if (!input.read_rest(storage, text)) {
      throw RunError{1,
                     std::string(input_name) + ": " + std::strerror(input.error_number()) + "\n"};
    }
    return AscParser(input_name, text, warnings).parse();
  } catch (const std::bad_alloc&) {
    report_allocation_failure("reallocate", "ASC input");
    throw RunError{1, ""};
  }
}

}  // namespace arborix
