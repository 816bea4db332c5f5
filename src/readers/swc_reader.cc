#include "readers/swc_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "readers/imported_morphology.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr int kPointFields = 7;
enum Field { kId, kType, kX, kY, kZ, kRadius, kParent };
constexpr std::array<std::string_view, kPointFields> kFieldNames{"id", "type",   "x",     "y",
                                                                 "z",  "radius", "parent"};
// Ids stay well inside int64 so that no arithmetic on them can overflow.
constexpr std::int64_t kIdLimit = std::int64_t{1} << 62;

enum class Kind : std::uint8_t { soma, axon, dendrite, apical };

Kind kind_of(int type) {
  switch (type) {
    case 1:
      return Kind::soma;
    case 2:
      return Kind::axon;
    case 4:
      return Kind::apical;
    default:
      return Kind::dendrite;
  }
}

bool is_known_type(int type) {
  return type >= 1 && type <= 4;
}

NeuriteType neurite_type_of(Kind kind) {
  if (kind == Kind::axon) return NeuriteType::axon;
  if (kind == Kind::apical) return NeuriteType::apical;
  return NeuriteType::dendrite;
}

// One data line, as read.
struct RawPoint {
  Point3 at;
  double radius = 0.0;
  std::int64_t id = 0;
  std::int64_t parent_id = -1;
  int line = 0;
  int type = 0;
};

// Append-only storage in fixed blocks: growing never copies, so every page is touched once.
class PointStore {
 public:
  void push_back(const RawPoint& point) {
    if (size_ % kBlock == 0) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(point);
    ++size_;
  }
  const RawPoint& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 14;
  std::vector<std::vector<RawPoint>> blocks_;
  std::size_t size_ = 0;
};

// What the walks over the tree look at, kept apart from the rest so that each point's
// links share one cache line. Children are chained in ascending id order.
struct Link {
  int parent = -1;  // positions among the data lines, or -1
  int first_child = -1;
  int next_sibling = -1;
  Kind kind = Kind::dendrite;
  bool in_soma = false;  // type 1, and so are all its ancestors
};

struct TypeTally {
  std::int64_t count = 0;
  int first_line = 0;
};

struct Table {
  std::string description;
  PointStore points;
  std::vector<Link> links;  // filled once the ids are resolved
  std::map<int, TypeTally> unknown_types;
};

[[noreturn]] void fail(std::string_view name, std::string_view what, int line) {
  throw input_line_error(name, what, line);
}

void warn(WarningSink& warnings, std::string_view name, std::string_view what) {
  std::string text = "arborix: WARNING: ";
  text += name;
  text += ": ";
  text += what;
  text += '\n';
  warnings.warn(WarningKind::input, text);
}

// ---- fields and numbers

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

bool is_comment_or_blank(std::string_view line) {
  const std::size_t start = skip_blanks(line, 0);
  return start == line.size() || line[start] == '#';
}

// The first fields of a line, at most 7: the rest of the line is not looked at.
int split_fields(std::string_view line, std::array<std::string_view, kPointFields>& fields) {
  int count = 0;
  std::size_t i = skip_blanks(line, 0);
  while (count < kPointFields && i < line.size()) {
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    fields[static_cast<std::size_t>(count++)] = line.substr(start, i - start);
    i = skip_blanks(line, i);
  }
  return count;
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && is_digit(text[i])) ++i;
  return i;
}

// All of `text` is one decimal constant: a sign, digits with an optional point, an exponent.
bool is_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t end = skip_digits(text, i);
  std::size_t digits = end - i;
  i = end;
  if (i < text.size() && text[i] == '.') {
    end = skip_digits(text, i + 1);
    digits += end - i - 1;
    i = end;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    end = skip_digits(text, j);
    if (end == j) return false;
    i = end;
  }
  return i == text.size();
}

bool same_letters(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

// "inf", "infinity", "nan" or "nan(chars)", with an optional sign, letters in either case.
bool is_non_finite_word(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (same_letters(text, "inf") || same_letters(text, "infinity") || same_letters(text, "nan")) {
    return true;
  }
  if (text.size() < 5 || !same_letters(text.substr(0, 4), "nan(") || text.back() != ')') {
    return false;
  }
  const std::string_view chars = text.substr(4, text.size() - 5);
  return std::all_of(chars.begin(), chars.end(), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
}

enum class Scan { number, not_number, not_finite };

Scan scan_number(std::string_view text, double& value) {
  if (is_decimal(text)) {
    value = read_double(text);
    return std::isfinite(value) ? Scan::number : Scan::not_finite;
  }
  return is_non_finite_word(text) ? Scan::not_finite : Scan::not_number;
}

// A field's text as a message quotes it: short, control characters as '?'.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown = "\"";
  for (const char c : text.substr(0, kShown)) {
    shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  if (text.size() > kShown) shown += "...";
  shown += '"';
  return shown;
}

// The fields of one data line, read in order, each checked in full.
class LineFields {
 public:
  LineFields(std::string_view name, std::string_view line, int line_number)
      : name_(name), line_(line), line_number_(line_number) {}

  double real(Field field) {
    advance(field);
    double value = 0.0;
    const Scan scan = scan_number(text_, value);
    if (scan == Scan::not_number) reject(field, "is not a number");
    if (scan == Scan::not_finite) reject(field, "is not a finite number");
    return value;
  }

  // Also "1e3" or "12.0"; plain digits are read exactly, whatever their number.
  std::int64_t whole(Field field, std::int64_t limit) {
    const double number = real(field);
    if (number != std::trunc(number)) reject(field, "is not a whole number");
    if (std::fabs(number) > static_cast<double>(limit)) reject(field, "is out of range");
    const std::string_view digits =
        text_.starts_with('+') && !text_.starts_with("+-") ? text_.substr(1) : text_;
    std::int64_t value = static_cast<std::int64_t>(number);
    std::int64_t exact = 0;
    const char* const end = digits.data() + digits.size();
    if (const auto read = std::from_chars(digits.data(), end, exact);
        read.ec == std::errc{} && read.ptr == end) {
      value = exact;
    }
    if (value > limit || value < -limit) reject(field, "is out of range");
    return value;
  }

  // About the field read last.
  [[noreturn]] void reject(Field field, std::string_view why) const {
    fail(name_, std::string(kFieldNames[field]) + " " + quoted(text_) + " " + std::string(why),
         line_number_);
  }

 private:
  void advance(Field field) {
    std::size_t i = skip_blanks(line_, pos_);
    if (i == line_.size()) {
      fail(name_,
           "only " + std::to_string(static_cast<int>(field)) +
               " of the 7 numbers of a point (id, type, x, y, z, radius, parent)",
           line_number_);
    }
    const std::size_t start = i;
    while (i < line_.size() && !is_blank(line_[i])) ++i;
    text_ = line_.substr(start, i - start);
    pos_ = i;
  }

  std::string_view name_;
  std::string_view line_;
  int line_number_;
  std::size_t pos_ = 0;
  std::string_view text_;  // of the field read last
};

void tally_unknown_type(Table& table, int type, int line) {
  auto [entry, added] = table.unknown_types.try_emplace(type, TypeTally{0, line});
  ++entry->second.count;
}

// Every field of a data line with all checks and messages.
RawPoint read_point_carefully(std::string_view name, std::string_view line, int line_number) {
  LineFields fields(name, line, line_number);
  RawPoint point;
  point.id = fields.whole(kId, kIdLimit);
  point.type = static_cast<int>(fields.whole(kType, INT_MAX));
  point.at.x = fields.real(kX);
  point.at.y = fields.real(kY);
  point.at.z = fields.real(kZ);
  point.radius = fields.real(kRadius);
  if (!std::isfinite(2 * point.radius)) fields.reject(kRadius, "is too large for a diameter");
  point.parent_id = fields.whole(kParent, kIdLimit);
  if (point.id < 1) fail(name, "point id " + std::to_string(point.id) + " is below 1", line_number);
  return point;
}

// The quick way through a line whose seven fields all have their common forms: whole
// numbers of at most 18 digits, decimals of at most 15 digits with no exponent, an id of
// at least 1. False for anything else, which is then read carefully.
bool read_plain_point(std::string_view line, RawPoint& point) {
  static constexpr std::array<double, 16> kPowersOfTen{
      1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  struct Plain {
    std::uint64_t digits;
    std::ptrdiff_t count;
    std::ptrdiff_t fraction;  // digits after the point; -1 with no point
    bool negative;
  };
  std::array<Plain, kPointFields> fields;
  const char* at = line.data();
  const char* const end = at + line.size();
  const auto digit_at = [&] { return at != end && static_cast<unsigned>(*at - '0') < 10u; };
  for (Plain& field : fields) {
    while (at != end && is_blank(*at)) ++at;
    field.negative = at != end && *at == '-';
    if (field.negative) ++at;
    const char* const first = at;
    std::uint64_t digits = 0;
    for (; digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    field.fraction = -1;
    if (at != end && *at == '.') {
      const char* const point = ++at;
      for (; digit_at(); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
      field.fraction = at - point;
    }
    field.count = at - first - (field.fraction >= 0 ? 1 : 0);
    field.digits = digits;
    if (field.count == 0 || field.count > 18 || (at != end && !is_blank(*at))) return false;
  }
  const auto whole = [](const Plain& f, std::int64_t& value) {
    const auto magnitude = static_cast<std::int64_t>(f.digits);
    value = f.negative ? -magnitude : magnitude;
    return f.fraction < 0;
  };
  const auto real = [](const Plain& f, double& value) {
    if (f.count > 15) return false;
    const auto power = static_cast<std::size_t>(std::max<std::ptrdiff_t>(f.fraction, 0));
    const double magnitude = static_cast<double>(f.digits) / kPowersOfTen[power];
    value = f.negative ? -magnitude : magnitude;
    return true;
  };
  std::int64_t type = 0;
  const bool plain = whole(fields[kId], point.id) && whole(fields[kType], type) &&
                     real(fields[kX], point.at.x) && real(fields[kY], point.at.y) &&
                     real(fields[kZ], point.at.z) && real(fields[kRadius], point.radius) &&
                     whole(fields[kParent], point.parent_id);
  if (!plain || point.id < 1 || type > INT_MAX || type < INT_MIN) return false;
  point.type = static_cast<int>(type);
  return true;
}

void add_point(Table& table, std::string_view name, std::string_view line, int line_number) {
  RawPoint point;
  if (!read_plain_point(line, point)) point = read_point_carefully(name, line, line_number);
  point.line = line_number;
  if (table.points.size() >= static_cast<std::size_t>(INT_MAX)) {
    fail(name, "too many points", line_number);
  }
  if (!is_known_type(point.type)) tally_unknown_type(table, point.type, line_number);
  table.points.push_back(point);
}

Table read_table(std::string_view name, LineReader& input) {
  Table table;
  std::string_view line;
  int line_number = 0;
  while (input.read(line)) {
    if (line_number == INT_MAX) fail(name, "too many lines", line_number);
    ++line_number;
    if (!is_comment_or_blank(line)) {
      add_point(table, name, line, line_number);
    } else if (table.points.empty() && skip_blanks(line, 0) < line.size()) {
      table.description += line;
      table.description += '\n';
    }
  }
  if (input.failed()) {
    std::string message = "read_swc: error reading " + std::string(name) + " at line " +
                          std::to_string(line_number + 1) + "\n";
    message += std::string(name) + ": " + std::strerror(input.error_number()) + "\n";
    throw RunError{1, std::move(message)};
  }
  return table;
}

// ---- ids and the tree they make

struct IdEntry {
  std::int64_t id;
  int pos;
};

// Finds a point by its id: a table when the ids are dense, else a sorted list.
struct IdIndex {
  std::vector<int> by_id;  // positions in ascending id order
  std::int64_t low = 0;
  std::vector<int> slot;        // dense ids: the position of id low + k, or -1
  std::vector<IdEntry> sorted;  // sparse ids: each with its position, ascending

  int find(std::int64_t id) const {
    if (sorted.empty()) {
      const std::int64_t k = id - low;
      return k >= 0 && k < static_cast<std::int64_t>(slot.size())
                 ? slot[static_cast<std::size_t>(k)]
                 : -1;
    }
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), id,
                         [](const IdEntry& e, std::int64_t value) { return e.id < value; });
    return found != sorted.end() && found->id == id ? found->pos : -1;
  }
};

[[noreturn]] void report_repeat(const Table& table, int first, int repeat, std::string_view name) {
  const RawPoint& point = table.points[static_cast<std::size_t>(repeat)];
  fail(name,
       "point id " + std::to_string(point.id) + " is repeated (first in line " +
           std::to_string(table.points[static_cast<std::size_t>(first)].line) + ")",
       point.line);
}

void index_dense_ids(IdIndex& index, const Table& table, std::int64_t high, std::string_view name) {
  index.slot.assign(static_cast<std::size_t>(high - index.low + 1), -1);
  for (std::size_t pos = 0; pos < table.points.size(); ++pos) {
    int& slot = index.slot[static_cast<std::size_t>(table.points[pos].id - index.low)];
    if (slot >= 0) report_repeat(table, slot, static_cast<int>(pos), name);
    slot = static_cast<int>(pos);
  }
  index.by_id.reserve(table.points.size());
  for (const int pos : index.slot) {
    if (pos >= 0) index.by_id.push_back(pos);
  }
}

void index_sparse_ids(IdIndex& index, const Table& table, std::string_view name) {
  auto& ids = index.sorted;
  ids.reserve(table.points.size());
  bool ascending = true;
  for (std::size_t pos = 0; pos < table.points.size(); ++pos) {
    const std::int64_t id = table.points[pos].id;
    if (!ids.empty() && id <= ids.back().id) ascending = false;
    ids.push_back({id, static_cast<int>(pos)});
  }
  if (!ascending) {
    std::sort(ids.begin(), ids.end(), [](const IdEntry& a, const IdEntry& b) {
      return a.id != b.id ? a.id < b.id : a.pos < b.pos;
    });
    // Of all repeats, the one met first in the file, with the first line of its id.
    int repeat = -1;
    int first = -1;
    for (std::size_t k = 1, group = 0; k < ids.size(); ++k) {
      if (ids[k].id != ids[k - 1].id) {
        group = k;
      } else if (repeat < 0 || ids[k].pos < repeat) {
        repeat = ids[k].pos;
        first = ids[group].pos;
      }
    }
    if (repeat >= 0) report_repeat(table, first, repeat, name);
  }
  index.by_id.reserve(ids.size());
  for (const IdEntry& entry : ids) index.by_id.push_back(entry.pos);
}

// A repeated id is an error.
IdIndex index_ids(const Table& table, std::string_view name) {
  IdIndex index;
  if (table.points.empty()) return index;
  std::int64_t low = table.points[0].id;
  std::int64_t high = low;
  for (std::size_t pos = 1; pos < table.points.size(); ++pos) {
    low = std::min(low, table.points[pos].id);
    high = std::max(high, table.points[pos].id);
  }
  index.low = low;
  // A table of at most four slots a point; both ids lie in [1, 2^62].
  if (high - low < 4 * static_cast<std::int64_t>(table.points.size())) {
    index_dense_ids(index, table, high, name);
  } else {
    index_sparse_ids(index, table, name);
  }
  return index;
}

void resolve_parents(Table& table, const IdIndex& ids, std::string_view name) {
  table.links.resize(table.points.size());
  for (std::size_t pos = 0; pos < table.points.size(); ++pos) {
    const RawPoint& point = table.points[pos];
    Link& link = table.links[pos];
    link.kind = kind_of(point.type);
    if (point.parent_id == -1) continue;
    link.parent = ids.find(point.parent_id);
    if (link.parent < 0) {
      fail(name,
           "parent " + std::to_string(point.parent_id) + " of point " + std::to_string(point.id) +
               " is not defined",
           point.line);
    }
  }
}

// Chains each point's children in ascending id order.
void link_children(Table& table, const IdIndex& ids) {
  for (auto pos = ids.by_id.rbegin(); pos != ids.by_id.rend(); ++pos) {
    Link& link = table.links[static_cast<std::size_t>(*pos)];
    if (link.parent < 0) continue;
    Link& parent = table.links[static_cast<std::size_t>(link.parent)];
    link.next_sibling = parent.first_child;
    parent.first_child = *pos;
  }
}

// Every point that a root leads to, depth first with children in ascending id order, so
// that each subtree is one run of `order`. Marks the soma points on the way.
struct Walk {
  std::vector<int> order;        // positions
  std::vector<int> parent_rank;  // for each place in `order`: its parent's place, or -1
  std::vector<int> neurites;     // places where a primary neurite starts, in id order
  std::vector<int> soma;         // positions of the soma points, in id order
};

void sort_by_id(const Table& table, std::vector<int>& positions) {
  std::sort(positions.begin(), positions.end(), [&](int a, int b) {
    return table.points[static_cast<std::size_t>(a)].id <
           table.points[static_cast<std::size_t>(b)].id;
  });
}

Walk walk_from_roots(Table& table, const IdIndex& ids) {
  struct Step {
    int pos;
    int parent_rank;
    bool parent_in_soma;
  };
  Walk walk;
  walk.order.reserve(table.links.size());
  walk.parent_rank.reserve(table.links.size());
  std::vector<IdEntry> neurite_starts;  // first ids, with their places
  std::vector<Step> stack;
  for (const int root : ids.by_id) {
    if (table.links[static_cast<std::size_t>(root)].parent >= 0) continue;
    stack.push_back({root, -1, true});
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      const int rank = static_cast<int>(walk.order.size());
      walk.order.push_back(step.pos);
      walk.parent_rank.push_back(step.parent_rank);
      Link& link = table.links[static_cast<std::size_t>(step.pos)];
      link.in_soma = link.kind == Kind::soma && step.parent_in_soma;
      if (link.in_soma) {
        walk.soma.push_back(step.pos);
      } else if (step.parent_in_soma) {
        neurite_starts.push_back({table.points[static_cast<std::size_t>(step.pos)].id, rank});
      }
      // The next sibling waits until this point's subtree is done.
      if (link.next_sibling >= 0) {
        stack.push_back({link.next_sibling, step.parent_rank, step.parent_in_soma});
      }
      if (link.first_child >= 0) stack.push_back({link.first_child, rank, link.in_soma});
    }
  }
  sort_by_id(table, walk.soma);
  std::sort(neurite_starts.begin(), neurite_starts.end(),
            [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
  walk.neurites.reserve(neurite_starts.size());
  for (const IdEntry& start : neurite_starts) walk.neurites.push_back(start.pos);
  return walk;
}

// Some points were not reached from a root: their parent chains end in a cycle.
[[noreturn]] void report_cycle(const Table& table, const std::vector<int>& order,
                               std::string_view name) {
  enum State : std::uint8_t { unseen, reached, on_walk };
  std::vector<std::uint8_t> state(table.points.size(), unseen);
  for (const int pos : order) state[static_cast<std::size_t>(pos)] = reached;
  int pos = 0;
  while (state[static_cast<std::size_t>(pos)] != unseen) ++pos;
  // Every ancestor of an unreached point is unreached: the walk up must come round.
  while (state[static_cast<std::size_t>(pos)] != on_walk) {
    state[static_cast<std::size_t>(pos)] = on_walk;
    pos = table.links[static_cast<std::size_t>(pos)].parent;
  }
  int first = pos;
  for (int p = table.links[static_cast<std::size_t>(pos)].parent; p != pos;
       p = table.links[static_cast<std::size_t>(p)].parent) {
    if (table.points[static_cast<std::size_t>(p)].line <
        table.points[static_cast<std::size_t>(first)].line) {
      first = p;
    }
  }
  const RawPoint& point = table.points[static_cast<std::size_t>(first)];
  fail(name,
       "point " + std::to_string(point.id) +
           " is its own ancestor (its parent chain closes a cycle)",
       point.line);
}

// ---- neurites

// The end of the run of places of the subtree that starts at place `first`: the places whose
// parents lie inside it.
int subtree_end(const Walk& walk, int first) {
  int end = first + 1;
  const int places = static_cast<int>(walk.order.size());
  while (end < places && walk.parent_rank[static_cast<std::size_t>(end)] >= first) ++end;
  return end;
}

const RawPoint& point_at(const Table& table, const Walk& walk, int place) {
  return table.points[static_cast<std::size_t>(walk.order[static_cast<std::size_t>(place)])];
}

void warn_changed_type(NeuriteType type, int number, const RawPoint& changed, std::string_view name,
                       WarningSink& warnings) {
  const std::string kept(name_of(type));
  warn(warnings, name,
       "neurite " + std::to_string(number) + " starts as " + kept + " but point " +
           std::to_string(changed.id) + " in line " + std::to_string(changed.line) + " has type " +
           std::to_string(changed.type) + "; the whole neurite is read as " + kept);
}

// The first point of the neurite at places first..end whose type is not the neurite's,
// or null.
const RawPoint* first_of_other_type(const Table& table, const Walk& walk, int first, int end,
                                    Kind kind) {
  for (int k = first; k < end; ++k) {
    const RawPoint& point = point_at(table, walk, k);
    if (kind_of(point.type) != kind) return &point;
  }
  return nullptr;
}

ImportedNeurite neurite_from(const Table& table, const Walk& walk, int first, int number,
                             std::string_view name, WarningSink& warnings) {
  const int end = subtree_end(walk, first);
  const Kind kind = kind_of(point_at(table, walk, first).type);
  ImportedNeurite neurite;
  neurite.type = neurite_type_of(kind);
  neurite.points.reserve(static_cast<std::size_t>(end - first));
  for (int k = first; k < end; ++k) {
    const RawPoint& point = point_at(table, walk, k);
    const int parent = k == first ? -1 : walk.parent_rank[static_cast<std::size_t>(k)] - first;
    neurite.points.push_back({point.at, 2 * point.radius, parent, point.line});
  }
  if (const RawPoint* changed = first_of_other_type(table, walk, first, end, kind)) {
    warn_changed_type(neurite.type, number, *changed, name, warnings);
  }
  return neurite;
}

std::vector<ImportedNeurite> neurites_of(const Table& table, const Walk& walk,
                                         std::string_view name, WarningSink& warnings) {
  std::vector<ImportedNeurite> neurites;
  neurites.reserve(walk.neurites.size());
  for (const int first : walk.neurites) {
    const int number = static_cast<int>(neurites.size()) + 1;
    neurites.push_back(neurite_from(table, walk, first, number, name, warnings));
  }
  return neurites;
}

// The neurites as neurites_of gives them, built into trees straight from the walk, where
// each neurite is already one run in depth-first order. Point numbers count the points of
// the neurites built; a neurite of one point is no tree.
void add_neurites(ImportedTrees& trees, const Table& table, const Walk& walk, std::string_view name,
                  WarningSink& warnings) {
  std::vector<std::uint32_t> children(walk.order.size(), 0);
  for (const int parent : walk.parent_rank) {
    if (parent >= 0) ++children[static_cast<std::size_t>(parent)];
  }
  int number = 1;
  int neurite_number = 0;
  for (const int first : walk.neurites) {
    ++neurite_number;
    const int end = subtree_end(walk, first);
    const Kind kind = kind_of(point_at(table, walk, first).type);
    if (end - first >= 2) {
      trees.start_neurite(neurite_type_of(kind));
      for (int k = first; k < end; ++k) {
        const RawPoint& point = point_at(table, walk, k);
        trees.point(number + k - first, point.at, 2 * point.radius,
                    children[static_cast<std::size_t>(k)]);
      }
      trees.end_neurite();
      number += end - first;
    }
    if (const RawPoint* changed = first_of_other_type(table, walk, first, end, kind)) {
      warn_changed_type(neurite_type_of(kind), neurite_number, *changed, name, warnings);
    }
  }
}

// ---- soma

// A sphere of radius r as a cylinder 2r long and 2r wide along x.
std::vector<ImportedSomaPoint> sphere_points(const RawPoint& centre, std::string_view name) {
  const double r = centre.radius;
  const Point3 c = centre.at;
  if (!std::isfinite(c.x - r) || !std::isfinite(c.x + r)) {
    fail(name, "soma point " + std::to_string(centre.id) + " reaches beyond the largest number",
         centre.line);
  }
  return {{{c.x - r, c.y, c.z}, 2 * r}, {c, 2 * r}, {{c.x + r, c.y, c.z}, 2 * r}};
}

// Three soma points, one the parent of the two others, which sit at about ±r from it: the
// position of that centre point, or -1.
int three_point_centre(const Table& table, const std::vector<int>& soma) {
  if (soma.size() != 3) return -1;
  for (std::size_t c = 0; c < 3; ++c) {
    const RawPoint& centre = table.points[static_cast<std::size_t>(soma[c])];
    const RawPoint& a = table.points[static_cast<std::size_t>(soma[(c + 1) % 3])];
    const RawPoint& b = table.points[static_cast<std::size_t>(soma[(c + 2) % 3])];
    const auto& links = table.links;
    if (links[static_cast<std::size_t>(soma[(c + 1) % 3])].parent != soma[c] ||
        links[static_cast<std::size_t>(soma[(c + 2) % 3])].parent != soma[c]) {
      continue;
    }
    const double r = std::fabs(centre.radius);
    const double slack = 0.1 * r;
    const bool about_r = std::fabs(distance(a.at, centre.at) - r) <= slack &&
                         std::fabs(distance(b.at, centre.at) - r) <= slack &&
                         std::fabs(distance(a.at, b.at) - 2 * r) <= 2 * slack;
    return about_r ? soma[c] : -1;
  }
  return -1;
}

// Path lengths compare by summed distance, then by the number of steps, so that a path
// through coincident points still takes them all.
struct Reach {
  double length = 0.0;
  int steps = 0;
};

bool longer(Reach a, Reach b) {
  return a.length > b.length || (a.length == b.length && a.steps > b.steps);
}

// The soma point farthest from `from` within its soma tree, with the predecessor of every
// point of that tree on the way from `from` in `came_from`.
int farthest_soma_point(const Table& table, int from, std::vector<int>& came_from, Reach& reach) {
  struct Step {
    int pos;
    Reach reach;
  };
  std::vector<Step> stack{{from, {}}};
  came_from[static_cast<std::size_t>(from)] = -1;
  int farthest = from;
  reach = {};
  const auto visit = [&](int next, const Step& here) {
    const auto& points = table.points;
    if (next < 0 || next == came_from[static_cast<std::size_t>(here.pos)] ||
        !table.links[static_cast<std::size_t>(next)].in_soma) {
      return;
    }
    came_from[static_cast<std::size_t>(next)] = here.pos;
    const double step = distance(points[static_cast<std::size_t>(here.pos)].at,
                                 points[static_cast<std::size_t>(next)].at);
    stack.push_back({next, {here.reach.length + step, here.reach.steps + 1}});
  };
  while (!stack.empty()) {
    const Step here = stack.back();
    stack.pop_back();
    if (longer(here.reach, reach)) {
      farthest = here.pos;
      reach = here.reach;
    }
    visit(table.links[static_cast<std::size_t>(here.pos)].parent, here);
    for (int child = table.links[static_cast<std::size_t>(here.pos)].first_child; child >= 0;
         child = table.links[static_cast<std::size_t>(child)].next_sibling) {
      visit(child, here);
    }
  }
  return farthest;
}

// The longest path through the soma points, end to end, starting at the end with the lower
// id. Each soma tree is measured from both ends of its own longest path.
std::vector<int> longest_soma_path(const Table& table, const std::vector<int>& soma) {
  std::vector<int> came_from(table.points.size(), -1);
  Reach best;
  int best_from = -1;
  int best_to = -1;
  for (const int root : soma) {
    if (table.links[static_cast<std::size_t>(root)].parent >= 0) continue;
    Reach reach;
    const int end = farthest_soma_point(table, root, came_from, reach);
    const int other_end = farthest_soma_point(table, end, came_from, reach);
    if (best_from < 0 || longer(reach, best)) {
      best = reach;
      best_from = end;
      best_to = other_end;
    }
  }
  std::vector<int> path;
  for (int pos = best_to; pos >= 0; pos = came_from[static_cast<std::size_t>(pos)]) {
    path.push_back(pos);
    if (pos == best_from) break;
  }
  if (table.points[static_cast<std::size_t>(path.front())].id >
      table.points[static_cast<std::size_t>(path.back())].id) {
    std::reverse(path.begin(), path.end());
  }
  return path;
}

// No membrane: every piece between adjacent points has no width, or no length and no taper.
bool has_zero_size(const std::vector<ImportedSomaPoint>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double a = std::fabs(points[i - 1].diam);
    const double b = std::fabs(points[i].diam);
    if (a + b > 0 && (distance(points[i - 1].at, points[i].at) > 0 || a != b)) return false;
  }
  return true;
}

void warn_left_out(const Table& table, const std::vector<int>& soma, std::vector<int> path,
                   std::string_view name, WarningSink& warnings) {
  std::sort(path.begin(), path.end());
  int first_line = INT_MAX;
  for (const int pos : soma) {
    if (!std::binary_search(path.begin(), path.end(), pos)) {
      first_line = std::min(first_line, table.points[static_cast<std::size_t>(pos)].line);
    }
  }
  warn(warnings, name,
       std::to_string(soma.size() - path.size()) +
           " soma points off the longest path through the soma (the first in line " +
           std::to_string(first_line) + ") are left out of the soma");
}

// `soma`: the positions of the soma points in id order.
ImportedSoma soma_of(const Table& table, const std::vector<int>& soma, std::string_view name,
                     WarningSink& warnings) {
  ImportedSoma built;
  if (soma.empty()) return built;
  if (const int centre = three_point_centre(table, soma); centre >= 0) {
    built.points = sphere_points(table.points[static_cast<std::size_t>(centre)], name);
    built.note = "from the three-point soma";
  } else {
    const std::vector<int> path = longest_soma_path(table, soma);
    if (path.size() < soma.size()) warn_left_out(table, soma, path, name, warnings);
    if (path.size() == 1) {
      built.points = sphere_points(table.points[static_cast<std::size_t>(path.front())], name);
      built.note = "from 1 soma point";
    } else {
      for (const int pos : path) {
        const RawPoint& point = table.points[static_cast<std::size_t>(pos)];
        built.points.push_back({point.at, 2 * point.radius});
      }
      built.note = "from a path through " + std::to_string(path.size()) + " of " +
                   std::to_string(soma.size()) + " soma points";
    }
  }
  if (has_zero_size(built.points)) built = {};
  return built;
}

void warn_unknown_types(const Table& table, std::string_view name, WarningSink& warnings) {
  for (const auto& [type, tally] : table.unknown_types) {
    const std::string line = std::to_string(tally.first_line);
    warn(warnings, name,
         "type " + std::to_string(type) + " is not an SWC soma, axon or dendrite type: " +
             (tally.count == 1 ? "its point in line " + line + " is"
                               : "its " + std::to_string(tally.count) +
                                     " points (the first in line " + line + ") are") +
             " read as dendrite");
  }
}

// A whole input read and checked: its points, the walk through their trees and the soma.
struct ReadCell {
  Table table;
  Walk walk;
  ImportedSoma soma;
};

ReadCell read_cell(std::string_view name, LineReader& input, WarningSink& warnings) {
  ReadCell cell;
  Table& table = cell.table;
  table = read_table(name, input);
  {
    const IdIndex ids = index_ids(table, name);
    resolve_parents(table, ids, name);
    link_children(table, ids);
    cell.walk = walk_from_roots(table, ids);
  }
  if (cell.walk.order.size() < table.points.size()) report_cycle(table, cell.walk.order, name);

  warn_unknown_types(table, name, warnings);
  cell.soma = soma_of(table, cell.walk.soma, name, warnings);
  table.links = std::vector<Link>();  // freed: the neurites need only the walk
  return cell;
}

ImportedCell convert(std::string_view name, LineReader& input, WarningSink& warnings) {
  ReadCell read = read_cell(name, input, warnings);
  ImportedCell cell;
  cell.description = std::move(read.table.description);
  cell.soma = std::move(read.soma);
  cell.neurites = neurites_of(read.table, read.walk, name, warnings);
  return cell;
}

Morphology convert_to_morphology(LineReader& input, const ReadContext& context) {
  const ReadCell read = read_cell(context.input_name, input, *context.warnings);
  Morphology m;
  start_imported(m, InputSyntax::swc, read.table.description, read.soma.note, context);
  ImportedTrees trees(m);
  add_neurites(trees, read.table, read.walk, context.input_name, *context.warnings);
  trees.finish();
  finish_imported(m, read.soma, context);
  return m;
}

[[noreturn]] void reject_allocation(std::string_view input_name) {
  throw RunError{
      1, "read_swc: can't allocate memory for the points of " + std::string(input_name) + "\n"};
}

}  // namespace

bool looks_like_swc(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    if (is_comment_or_blank(line)) continue;
    std::array<std::string_view, kPointFields> fields;
    if (split_fields(line, fields) < kPointFields) return false;
    double value = 0.0;
    return std::none_of(fields.begin(), fields.end(), [&](std::string_view field) {
      return scan_number(field, value) == Scan::not_number;
    });
  }
  return false;
}

ImportedCell read_swc(std::string_view input_name, LineReader& input, WarningSink& warnings) {
  try {
    return convert(input_name, input, warnings);
  } catch (const std::bad_alloc&) {
    reject_allocation(input_name);
  }
}

Morphology swc_morphology(LineReader& input, const ReadContext& context) {
  try {
    return convert_to_morphology(input, context);
  } catch (const std::bad_alloc&) {
    reject_allocation(context.input_name);
  }
}

}  // namespace arborix
