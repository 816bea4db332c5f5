#include "readers/asc_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "morph/principal_axis_soma.h"
#include "readers/asc_tokenizer.h"
#include "readers/reader_support.h"
#include "util/alloc.h"
#include "util/diagnostics.h"

namespace arborix {
namespace {

// A token as a message shows it: quoted, cut short, control bytes as "\xNN".
std::string shown(std::string_view text) {
  std::string out(1, '\'');
  out += printable(shown_field(text));
  out += '\'';
  return out;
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

// Things skipped, for one warning line each.
struct Skips {
  int count{};
  int first_line{};

  void add(int line) {
    if (count++ == 0) first_line = line;
  }
};

// A branch of the tree being read: a run of points, then perhaps a split into branches.
struct Branch {
  int attach = kNoPoint;      // the point it hangs from; none for the first branch of a tree
  int last = kNoPoint;        // its latest point (attach while it has none of its own)
  Point3 last_at;             // where `last` lies
  int line{};                 // where it begins: its '(' or '|'
  bool has_point{};           // a point of its own, or the dropped copy of the one it hangs from
  bool split{};               // its branches were given: no point may follow
  std::string_view terminal;  // the word that ended it (from kTerminalWords)
};

// A child branch of `parent`, begun in `line`: it hangs from the parent's latest point.
Branch child_of(const Branch& parent, int line) {
  Branch child;
  child.attach = child.last = parent.last;
  child.last_at = parent.last_at;
  child.line = line;
  return child;
}

struct OpenSplit {
  Branch parent;
  int line{};  // of its '('
};

class AscParser {
 public:
  AscParser(std::string_view name, LineReader& input, WarningSink& warnings, AscTrees& trees,
            bool average_z)
      : name_(name),
        tokens_(name, input),
        warnings_(warnings),
        trees_(trees),
        average_z_(average_z) {}

  ParsedCell parse();

 private:
  Token next();
  const Token& peek();
  [[noreturn]] void fail(int line, std::string_view what) const;
  [[noreturn]] void fail_open(int line, char opener = '(') const;

  std::string description();
  void top_form(const Token& open);
  void top_word_form(const Token& open);
  bool is_text_annotation();
  void read_contour(const Token& open);
  DiamPoint read_point(const Token& open);
  bool skip_form(const Token& open);
  void skip_spine(const Token& less);

  void read_tree(int line, NeuriteType type);
  void tree_item(const Token& t);
  void tree_list(const Token& open);
  void check_point_allowed(const Token& open) const;
  void tree_point(const DiamPoint& p, int line);
  void tree_form(const Token& open);
  void open_split(const Token& open);
  bool close_branch();
  void next_branch(const Token& bar);
  void finish_branch();
  void terminal_word(const Token& t);

  void warn(const Skips& skips, std::string_view one, std::string_view many);
  ImportedSoma build_soma();

  std::string_view name_;
  Tokenizer tokens_;
  WarningSink& warnings_;
  AscTrees& trees_;

  // The tree being read.
  NeuriteType type_ = NeuriteType::dendrite;
  int tree_line_{};
  int tree_points_{};  // of the tree being read
  int first_point_line_{};
  Branch branch_;
  std::vector<OpenSplit> splits_;

  std::vector<int> open_lines_;                     // of the lists open in a skipped form
  std::vector<std::vector<Point3>> soma_contours_;  // each in tracing order
  bool average_z_{};  // the cell body contour flattened to its mean z first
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

// The lines before the first token.
std::string AscParser::description() {
  tokens_.mark();
  const int first_line = peek().line;
  const std::string_view text = tokens_.marked();
  std::size_t start = 0;
  for (int line = 1; line < first_line && start < text.size(); ++line) {
    start = std::min(text.find('\n', start), text.size() - 1) + 1;
  }
  tokens_.release();
  return std::string(text.substr(0, start));
}

ParsedCell AscParser::parse() {
  ParsedCell cell;
  cell.description = description();
  for (;;) {
    const Token t = next();
    switch (t.kind) {
      case Tok::end:
        cell.soma = build_soma();
        warn(other_contours_, "contour that is not a cell body",
             "contours that are not a cell body");
        warn(empty_somata_, "cell body contour without points",
             "cell body contours without points");
        warn(markers_, "marker set", "marker sets");
        warn(spines_, "spine", "spines");
        return cell;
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
  std::string what = std::to_string(skips.count) + " " + std::string(skips.count == 1 ? one : many);
  what += skips.count == 1 ? " skipped in line " : " skipped, the first in line ";
  what += std::to_string(skips.first_line);
  warnings_.warn(WarningKind::input, warning_line(name_, what));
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
  const bool marker = one_of(word, kMarkerWords);  // the word is gone once the form is skipped
  if (skip_form(open) || marker) markers_.add(open.line);
}

// A string among the items of a form that is not a contour marks a text annotation. Its items
// are a few forms and a single point, so the look-ahead stops at a second point, a split, a
// spine or a bare word: those belong to a tree.
bool AscParser::is_text_annotation() {
  tokens_.mark();
  int depth = 1;
  int points = 0;
  for (;;) {
    const Token t = tokens_.next();
    bool found = false;
    bool other = false;
    switch (t.kind) {
      case Tok::string:
        found = depth == 1;
        break;
      case Tok::open:
        if (++depth == 2) {
          const Token& first = tokens_.peek();
          other = first.kind == Tok::open || (begins_point(first) && ++points > 1);
        }
        break;
      case Tok::close:
        other = --depth == 0;
        break;
      case Tok::bar:
      case Tok::less:
      case Tok::word:
        other = depth == 1;
        break;
      case Tok::unterminated_string:
      case Tok::end:
        other = true;
        break;
      default:
        break;
    }
    if (found || other) {
      tokens_.rewind();
      return found;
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
    if (DiamPoint p; tokens_.plain_point(p)) {
      contour.push_back(p.at);
      continue;
    }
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
DiamPoint AscParser::read_point(const Token& open) {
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
        const std::string invalid = "invalid number " + shown(t.text) + " in a point";
        if (label && peek().kind == Tok::close) fail(open.line, "point with fewer than 4 numbers");
        fail(t.line, invalid);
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
  trees_.start_tree();
  type_ = type;
  tree_line_ = line;
  tree_points_ = 0;
  branch_ = Branch{};
  branch_.line = line;
  splits_.clear();
  for (;;) {
    const Token t = next();
    if (t.kind != Tok::close) {
      tree_item(t);
    } else if (close_branch()) {
      if (tree_points_ == 1) {
        warnings_.warn(WarningKind::input,
                       warning_line(name_, lone_point_warning(first_point_line_)));
      }
      trees_.end_tree(type_);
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
  if (DiamPoint p; tokens_.plain_point(p)) {
    check_point_allowed(open);
    return tree_point(p, open.line);
  }
  const Token& first = peek();
  if (begins_point(first)) {
    check_point_allowed(open);
    return tree_point(read_point(open), open.line);
  }
  if (first.kind == Tok::word) return tree_form(open);
  open_split(open);
}

void AscParser::check_point_allowed(const Token& open) const {
  if (branch_.terminal.empty() && !branch_.split) return;
  if (!branch_.terminal.empty()) {
    fail(open.line, "point after the terminal word " + shown(branch_.terminal));
  }
  fail(open.line, "point after the split that ends its branch");
}

void AscParser::tree_point(const DiamPoint& p, int line) {
  // A branch that begins where its parent ends repeats the branch point.
  if (!branch_.has_point && branch_.attach != kNoPoint && same_place(branch_.last_at, p.at)) {
    branch_.has_point = true;
    return;
  }
  branch_.last = trees_.point(p, branch_.last);
  if (tree_points_++ == 0) first_point_line_ = line;
  branch_.last_at = p.at;
  branch_.has_point = true;
}

// (Color ...), the tree's type, or a marker set among its points.
void AscParser::tree_form(const Token& open) {
  const Token word = peek();
  // Its text is gone once the form is skipped.
  const bool color = word.text == "Color";
  const std::optional<NeuriteType> type = tree_type(word.text);
  const bool marker = one_of(word.text, kMarkerWords);
  const std::string unknown = color || type || marker ? "" : shown(word.text);
  const bool named = skip_form(open);
  if (color) return;
  if (type) {
    type_ = *type;
    return;
  }
  if (!named && !marker) fail(word.line, "unknown word " + unknown + " in a tree");
  markers_.add(open.line);
}

void AscParser::open_split(const Token& open) {
  if (!branch_.terminal.empty()) {
    fail(open.line, "split after the terminal word " + shown(branch_.terminal));
  }
  if (branch_.split) fail(open.line, "second split of one branch");
  if (!branch_.has_point) fail(open.line, "split before any point of its branch");
  splits_.push_back({branch_, open.line});
  branch_ = child_of(branch_, open.line);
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
  branch_ = child_of(splits_.back().parent, bar.line);
}

void AscParser::finish_branch() {
  if (branch_.has_point) {
    if (branch_.last != branch_.attach) trees_.end_branch(branch_.last);
    return;
  }
  if (splits_.empty()) fail(tree_line_, "tree with no point");
  fail(branch_.line, "branch with no point");
}

void AscParser::terminal_word(const Token& t) {
  const auto word = std::find(kTerminalWords.begin(), kTerminalWords.end(), t.text);
  if (word == kTerminalWords.end()) fail(t.line, "unknown word " + shown(t.text) + " in a tree");
  if (branch_.terminal.empty()) branch_.terminal = *word;
}

// The area-weighted centroid and the area of a contour in the x-y plane; its z is the mean.
DiamPoint soma_point(const std::vector<Point3>& points) {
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
  DiamPoint p;
  if (twice_area != 0.0) {
    p.at = {origin.x + cx / (3.0 * twice_area), origin.y + cy / (3.0 * twice_area), mz / n};
  } else {
    p.at = {origin.x + mx / n, origin.y + my / n, mz / n};
  }
  p.diam = 2.0 * std::sqrt(std::fabs(twice_area) / 2.0 / std::numbers::pi);
  return p;
}

// The contour with every z replaced by their mean.
std::vector<Point3> flattened(std::vector<Point3> contour) {
  double z = 0.0;
  for (const Point3& p : contour) z += p.z;
  z /= static_cast<double>(contour.size());
  for (Point3& p : contour) p.z = z;
  return contour;
}

ImportedSoma AscParser::build_soma() {
  ImportedSoma soma;
  if (soma_contours_.size() == 1) {
    // The outline stays for the picture, which draws the contour as traced.
    soma.outline = std::move(soma_contours_.front());
    soma.points = principal_axis_soma(average_z_ ? flattened(soma.outline) : soma.outline);
    soma.note = "along the principal axis of the cell body contour";
    return soma;
  }
  for (const auto& contour : soma_contours_) soma.points.push_back(soma_point(contour));
  std::stable_sort(soma.points.begin(), soma.points.end(),
                   [](const DiamPoint& a, const DiamPoint& b) { return a.at.z < b.at.z; });
  if (!soma.points.empty()) {
    soma.note = "from " + std::to_string(soma.points.size()) + " soma contours";
  }
  return soma;
}

// A read that fails further on outranks what the parse found wrong before it, as when the
}  // namespace

// whole input was read first.
ParsedCell parse_asc(std::string_view name, LineReader& input, WarningSink& warnings,
                     AscTrees& trees, bool average_z) {
  try {
    return AscParser(name, input, warnings, trees, average_z).parse();
  } catch (const RunError& error) {
    if (error.message.empty()) throw;  // reported already
    std::string_view line;
    while (!input.failed() && input.read(line)) {
    }
    if (input.failed()) throw read_failure(name, input);
    throw;
  } catch (const std::bad_alloc&) {
    report_allocation_failure("reallocate", "ASC input");
    throw RunError{1, ""};
  }
}

}  // namespace arborix
