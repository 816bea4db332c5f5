// Neurolucida ASC: a tokenizer and a parser of the nested forms. The input is read a block of
// lines at a time, so that tokens are views into the block; a form can still be looked ahead
// into (a text annotation is known only by a string among its items), since the block then
// grows instead of moving on. Every open list lives on a heap stack of the parser, never on
// the call stack: files nest splits many thousands deep.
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

#include "morph/tree_builder.h"
#include "readers/imported_morphology.h"
#include "util/alloc.h"
#include "util/numbers.h"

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

// The text is valid until the tokenizer is asked for the next token.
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

// Plain decimals of at most 15 digits and no exponent, as tracers write them, exact through
// decimal_value: the value from_chars gives too. Reads
// from `at` up to the first character that cannot continue the number; gives where it stopped,
// or null when no such number is there. kGuarded: such a character is known to come before
// `end` (the "\n" that ends every line of the tokenizer's block), so `end` is not looked at.
template <bool kGuarded = false>
const char* read_short_decimal(const char* at, const char* end, double& value) {
  const auto more = [&] { return kGuarded || at != end; };
  const bool negative = more() && *at == '-';
  if (more() && (negative || *at == '+')) ++at;
  const auto is_digit_at = [&] { return more() && static_cast<unsigned>(*at - '0') < 10u; };
  std::uint64_t digits = 0;  // past 15 digits it may wrap, but is then not used
  const char* const first = at;
  for (; is_digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  const std::ptrdiff_t whole_digits = at - first;
  std::ptrdiff_t fraction = 0;
  if (more() && *at == '.') {
    const char* const point = ++at;
    for (; is_digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    fraction = at - point;
  }
  const std::ptrdiff_t count = whole_digits + fraction;
  if (count == 0 || count > 15) return nullptr;
  value = decimal_value(digits, static_cast<std::size_t>(fraction));
  if (negative) value = -value;
  return at;
}

// The whole atom as a double, as from_chars reads it (decimal only), with an optional '+'.
std::optional<double> number_of(std::string_view text) {
  double value = 0.0;
  const char* const end = text.data() + text.size();
  if (read_short_decimal(text.data(), end, value) == end) return value;
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

struct PointValues {
  Point3 at;
  double diam = 0.0;
};

RunError read_failure(std::string_view name, const LineReader& input) {
  return RunError{1, std::string(name) + ": " + std::strerror(input.error_number()) + "\n"};
}

// Tokens from the lines of the input, read a block at a time. The text before the token being
// read is let go at the next refill, unless a mark keeps it: then the tokens from the mark on
// can be read again.
class Tokenizer {
 public:
  Tokenizer(std::string_view name, LineReader& input) : name_(name), input_(input) {}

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

  // A point (x y z d) whose '(' was the last token, when it is written plainly: four short
  // decimals apart by blanks on its line, then ')'. False, with nothing consumed, for anything
  // else, which the tokens then read (or reject).
  bool plain_point(PointValues& point);

  // Keeps the text from the next token on, until release or rewind.
  void mark();
  // The text kept, up to the end of what was read.
  std::string_view marked() const { return std::string_view(text_).substr(mark_); }
  void release() { marked_ = false; }
  // Back to the mark, whose tokens come again.
  void rewind();

 private:
  Token scan();
  Token string_token();
  Token atom_token();
  bool refill();

  std::string_view name_;
  LineReader& input_;
  std::string text_;     // whole lines of the input, each ending "\n"
  std::size_t pos_ = 0;  // in text_
  int line_ = 1;
  bool at_end_ = false;
  bool marked_ = false;
  std::size_t mark_ = 0;
  int mark_line_ = 0;
  Token ahead_;
  bool has_ahead_ = false;
};

// Enough lines that a refill costs little beside the copy, few enough to stay in the cache.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Appends the next block of lines, having let go of the text before pos_ (the end of what
// was read, or the '"' of a string being read), or before the mark. False at the end of the
// input; a failed read ends the run.
bool Tokenizer::refill() {
  if (at_end_) return false;
  const std::size_t keep = marked_ ? mark_ : pos_;
  text_.erase(0, keep);
  pos_ -= keep;
  mark_ -= std::min(mark_, keep);
  const std::size_t size_before = text_.size();
  std::string_view line;
  while (text_.size() - size_before < kBlock) {
    if (!input_.read(line)) {
      if (input_.failed()) throw read_failure(name_, input_);
      at_end_ = true;
      break;
    }
    text_.append(line);
    text_ += '\n';
  }
  return text_.size() > size_before;
}

// A token looked at already is scanned again after the mark, from its own start.
void Tokenizer::mark() {
  if (has_ahead_) {
    has_ahead_ = false;
    pos_ = ahead_.kind == Tok::end ? text_.size()
                                   : static_cast<std::size_t>(ahead_.text.data() - text_.data());
    line_ = ahead_.line;
  }
  marked_ = true;
  mark_ = pos_;
  mark_line_ = line_;
}

void Tokenizer::rewind() {
  has_ahead_ = false;
  pos_ = mark_;
  line_ = mark_line_;
  marked_ = false;
}

Token Tokenizer::scan() {
  for (;;) {
    // White space first, in locals: most of what lies between two tokens.
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    int line = line_;
    for (; pos < size; ++pos) {
      const CharClass c = class_of(text[pos]);
      if (c == CharClass::newline) {
        ++line;
      } else if (c != CharClass::blank) {
        break;
      }
    }
    pos_ = pos;
    line_ = line;
    if (pos == size) {
      if (!refill()) return {Tok::end, {}, line_};
      continue;
    }
    const char c = text[pos];
    switch (class_of(c)) {
      case CharClass::comment:
        pos_ = std::min(text_.find('\n', pos_), size);
        break;
      case CharClass::single:
        ++pos_;
        return {single_kind(c), std::string_view(text + pos, 1), line_};
      case CharClass::quote:
        return string_token();
      default:
        return atom_token();
    }
  }
}

// From the '"' at pos_, over as many lines as it takes.
Token Tokenizer::string_token() {
  std::size_t searched = 1;  // past pos_, which a refill moves with the text
  std::size_t close = std::string_view::npos;
  while ((close = text_.find('"', pos_ + searched)) == std::string_view::npos) {
    searched = text_.size() - pos_;
    if (!refill()) break;
  }
  const int line = line_;
  const std::string_view text(text_);
  if (close == std::string_view::npos) {
    const std::string_view rest = text.substr(pos_);
    pos_ = text_.size();
    return {Tok::unterminated_string, rest, line};
  }
  const std::string_view quoted = text.substr(pos_, close + 1 - pos_);
  line_ += static_cast<int>(std::count(quoted.begin(), quoted.end(), '\n'));
  pos_ = close + 1;
  return {Tok::string, quoted, line};
}

// Atoms end at the latest at the "\n" that ends every line of the block.
Token Tokenizer::atom_token() {
  const std::size_t start = pos_;
  while (pos_ < text_.size() && class_of(text_[pos_]) == CharClass::atom) ++pos_;
  const std::string_view atom = std::string_view(text_).substr(start, pos_ - start);
  const char first = atom.front();
  const bool numeric =
      (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
  return {numeric ? Tok::number : Tok::word, atom, line_};
}

bool Tokenizer::plain_point(PointValues& point) {
  if (has_ahead_ || pos_ == text_.size()) return false;
  // The "\n" at the end of the line stops every loop before the end of the block.
  const char* at = text_.data() + pos_;
  const char* const end = text_.data() + text_.size();
  const auto skip_blanks = [&] {
    while (class_of(*at) == CharClass::blank) ++at;
  };
  std::array<double, 4> values{};
  for (double& value : values) {
    skip_blanks();
    at = read_short_decimal<true>(at, end, value);
    // The number must be the whole atom, as the tokens would read it.
    if (at == nullptr || class_of(*at) == CharClass::atom) return false;
  }
  skip_blanks();
  if (*at != ')') return false;
  pos_ = static_cast<std::size_t>(at + 1 - text_.data());
  point = {{values[0], values[1], values[2]}, values[3]};
  return true;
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

// Where the parser puts the points of its trees. A point is known by the handle that adding
// it gave; kNoPoint is none.
constexpr int kNoPoint = -1;

class TreeSink {
 public:
  virtual ~TreeSink() = default;
  virtual void start_tree() = 0;
  // Adds a point below `parent` (kNoPoint for the first point of a tree) and gives its handle.
  // A point's continuations come in order.
  virtual int point(const PointValues& p, int parent, int line) = 0;
  // The last point of a branch read to its end, whose continuations are then all known.
  virtual void end_branch(int last) = 0;
  virtual void end_tree(NeuriteType type) = 0;
};

// The trees as the record keeps them.
class CellTrees final : public TreeSink {
 public:
  explicit CellTrees(std::vector<ImportedNeurite>& neurites) : neurites_(neurites) {}

  void start_tree() override { points_ = &neurites_.emplace_back().points; }
  int point(const PointValues& p, int parent, int line) override {
    points_->push_back({p.at, p.diam, parent, line});
    return static_cast<int>(points_->size() - 1);
  }
  void end_branch(int /*last*/) override {}
  void end_tree(NeuriteType type) override { neurites_.back().type = type; }

 private:
  std::vector<ImportedNeurite>& neurites_;
  std::vector<ImportedPoint>* points_ = nullptr;
};

// The trees of the morphology while they are read, as morphology_from_imported builds them
// from the record. A tree's first point becomes its root once it has a continuation (a tree of
// one point is left out). Continuations come one by one: the second is a branch, and a third
// or later one slips a zero-length copy in below the point that takes the two it had, which
// gives the copies that are made ahead when the count is known, in the same places.
class MorphologyTrees final : public TreeSink {
 public:
  explicit MorphologyTrees(Morphology& m) : m_(m), trees_(m) {}

  void start_tree() override {
    root_ = nullptr;
    roots_before_ = trees_.roots();
  }
  int point(const PointValues& p, int parent, int line) override;
  void end_branch(int last) override;
  void end_tree(NeuriteType type) override;
  void finish() { trees_.finish(); }

 private:
  static constexpr int kRoot = -2;  // the handle of a tree's first point

  TreePoint& point_of(int handle) const;
  void make_room(TreePoint& p);

  Morphology& m_;
  TreeBuilder trees_;
  PointValues first_;  // of the tree being read
  TreePoint* root_ = nullptr;
  int roots_before_ = 0;
  int number_ = 1;
};

TreePoint& MorphologyTrees::point_of(int handle) const {
  TreePoint* const current = trees_.current();
  if (current->index == static_cast<std::uint32_t>(handle)) return *current;
  return m_.tree_store[static_cast<std::size_t>(handle)];
}

void MorphologyTrees::make_room(TreePoint& p) {
  TreePoint* const child = p.child;
  TreePoint* const branch = p.branch;
  p.child = p.branch = nullptr;
  trees_.resume_at(&p);
  trees_.copy_child();
  TreePoint& copy = *trees_.current();
  copy.child = child;
  copy.branch = branch;
  child->parent = branch->parent = &copy;
}

int MorphologyTrees::point(const PointValues& p, int parent, int /*line*/) {
  if (parent == kNoPoint) {
    first_ = p;
    return kRoot;
  }
  if (parent == kRoot) {
    if (root_ == nullptr) {
      trees_.root(number_++, first_.at, first_.diam);
      root_ = trees_.current();
    }
    trees_.resume_at(root_);  // a root's later continuations start copies of it (TreeBuilder)
  } else {
    TreePoint& from = point_of(parent);
    if (from.branch != nullptr) make_room(from);
    trees_.resume_at(&from);
  }
  trees_.child(number_++, p.at, p.diam);
  return static_cast<int>(trees_.current()->index);
}

void MorphologyTrees::end_branch(int last) {
  if (last == kRoot) return;
  TreePoint& p = point_of(last);
  if (p.child != nullptr) return;
  trees_.resume_at(&p);
  trees_.end_branch();  // an end point, counted; no branch point is parked
}

void MorphologyTrees::end_tree(NeuriteType type) {
  for (int r = roots_before_; r < trees_.roots(); ++r) {
    append_or_end(m_.neurite_types, type, "neurite types");
  }
}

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
  int attach = kNoPoint;      // the point it hangs from; none for the first branch of a tree
  int last = kNoPoint;        // its latest point (attach while it has none of its own)
  Point3 last_at;             // where `last` lies
  int line = 0;               // where it begins: its '(' or '|'
  bool has_point = false;     // a point of its own, or the dropped copy of the one it hangs from
  bool split = false;         // its branches were given: no point may follow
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
  int line = 0;  // of its '('
};

// What the parse gives besides the trees.
struct ParsedCell {
  std::string description;
  ImportedSoma soma;
};

class AscParser {
 public:
  AscParser(std::string_view name, LineReader& input, WarningSink& warnings, TreeSink& trees)
      : name_(name), tokens_(name, input), warnings_(warnings), trees_(trees) {}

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
  PointValues read_point(const Token& open);
  bool skip_form(const Token& open);
  void skip_spine(const Token& less);

  void read_tree(int line, NeuriteType type);
  void tree_item(const Token& t);
  void tree_list(const Token& open);
  void check_point_allowed(const Token& open) const;
  void tree_point(const Token& open, const PointValues& p);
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
  TreeSink& trees_;

  // The tree being read.
  NeuriteType type_ = NeuriteType::dendrite;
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
    if (PointValues p; tokens_.plain_point(p)) {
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
  branch_ = Branch{};
  branch_.line = line;
  splits_.clear();
  for (;;) {
    const Token t = next();
    if (t.kind != Tok::close) {
      tree_item(t);
    } else if (close_branch()) {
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
  if (PointValues p; tokens_.plain_point(p)) {
    check_point_allowed(open);
    return tree_point(open, p);
  }
  const Token& first = peek();
  if (begins_point(first)) {
    check_point_allowed(open);
    return tree_point(open, read_point(open));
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

void AscParser::tree_point(const Token& open, const PointValues& p) {
  // A branch that begins where its parent ends repeats the branch point.
  if (!branch_.has_point && branch_.attach != kNoPoint && same_place(branch_.last_at, p.at)) {
    branch_.has_point = true;
    return;
  }
  branch_.last = trees_.point(p, branch_.last, open.line);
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

// A read that fails further on outranks what the parse found wrong before it, as when the
// whole input was read first.
ParsedCell parse_asc(std::string_view name, LineReader& input, WarningSink& warnings,
                     TreeSink& trees) {
  try {
    return AscParser(name, input, warnings, trees).parse();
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
  ImportedCell cell;
  CellTrees trees(cell.neurites);
  ParsedCell parsed = parse_asc(input_name, input, warnings, trees);
  cell.description = std::move(parsed.description);
  cell.soma = std::move(parsed.soma);
  return cell;
}

Morphology asc_morphology(LineReader& input, const ReadContext& context) {
  Morphology m;
  MorphologyTrees trees(m);
  const ParsedCell parsed = parse_asc(context.input_name, input, *context.warnings, trees);
  start_imported(m, InputSyntax::asc, parsed.description, parsed.soma.note, context);
  trees.finish();
  finish_imported(m, parsed.soma, context);
  return m;
}

}  // namespace arborix
