#include "readers/swc_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "util/diagnostics.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr int kPointFields = 7;
enum Field { kId, kType, kX, kY, kZ, kRadius, kParent };
constexpr std::array<std::string_view, kPointFields> kFieldNames{"id", "type",   "x",     "y",
                                                                 "z",  "radius", "parent"};
// Ids stay well inside int64 so that no arithmetic on them can overflow.
constexpr std::int64_t kIdLimit = std::int64_t{1} << 62;

// One data line, as read.
struct RawPoint {
  Point3 at;
  double radius{};
  std::int64_t id{};
  std::int64_t parent_id = -1;
  int type{};
};

// ---- fields and numbers

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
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

// A field's text as a message quotes it: short, control characters as "\xNN".
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += printable(shown_field(text));
  out += '"';
  return out;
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
  std::size_t pos_{};
  std::string_view text_;  // of the field read last
};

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

// ---- the quick way through a line

// The fields of a line in their common forms, read from a copy of the line with a stop
// character behind it: that character is none of blank, digit, sign or point, so that only
// the end of a field needs a check against the end of the line. Each function moves `at`
// past the blanks and the field it reads, and is false for a field of another form.

[[gnu::always_inline]] inline bool ends_field(const char* at, const char* end) {
  return at == end || is_blank(*at);
}

// Moves `at` past the blanks before a field and its minus, if any; true for a minus.
[[gnu::always_inline]] inline bool field_sign(const char*& at) {
  while (is_blank(*at)) ++at;
  const bool negative = *at == '-';
  if (negative) ++at;
  return negative;
}

// Digits with an optional minus, at most 18 of them.
[[gnu::always_inline]] inline bool plain_whole(const char*& at, const char* end,
                                               std::int64_t& value) {
  const bool negative = field_sign(at);
  const char* const first = at;
  std::uint64_t digits = 0;
  at = read_digits<true>(at, end, digits);
  const std::ptrdiff_t count = at - first;
  if (count == 0 || count > 18 || !ends_field(at, end)) return false;
  const auto magnitude = static_cast<std::int64_t>(digits);
  value = negative ? -magnitude : magnitude;
  return true;
}

// A plain decimal with an optional minus: exact, as read_double.
[[gnu::always_inline]] inline bool plain_real(const char*& at, const char* end, double& value) {
  const bool negative = field_sign(at);
  double magnitude = 0.0;
  const char* const stop = read_plain_decimal<true>(at, end, magnitude);
  if (stop == nullptr || !ends_field(stop, end)) return false;
  at = stop;
  value = negative ? -magnitude : magnitude;
  return true;
}

// A line whose seven fields all have their common forms: whole numbers of at most 18
// digits, plain decimals, an id of at least 1. False for
// anything else, which is then read carefully.
bool read_plain_point(std::string_view line, RawPoint& point) {
  // A longer line is cut in the copy, and then its seventh field must end before the cut.
  constexpr std::size_t kCopied = 255;
  std::array<char, kCopied + 1> text;
  const std::size_t size = std::min(line.size(), kCopied);
  std::memcpy(text.data(), line.data(), size);
  text[size] = '\n';
  const char* at = text.data();
  const char* const end = at + size;
  std::int64_t type = 0;
  const bool plain = plain_whole(at, end, point.id) && plain_whole(at, end, type) &&
                     plain_real(at, end, point.at.x) && plain_real(at, end, point.at.y) &&
                     plain_real(at, end, point.at.z) && plain_real(at, end, point.radius) &&
                     plain_whole(at, end, point.parent_id);
  if (!plain || (at == end && size < line.size())) return false;
  if (point.id < 1 || type > INT_MAX || type < INT_MIN) return false;
  point.type = static_cast<int>(type);
  return true;
}

// ---- the table

bool is_known_type(int type) {
  return type >= 1 && type <= 4;
}

class TableReader {
 public:
  explicit TableReader(std::string_view name) : name_(name) {}

  void add(std::string_view line, int line_number) {
    RawPoint point;
    if (!read_plain_point(line, point)) point = read_point_carefully(name_, line, line_number);
    if (table_.points.size() >= static_cast<std::size_t>(INT_MAX)) {
      fail(name_, "too many points", line_number);
    }
    if (!is_known_type(point.type)) {
      table_.unknown_types[point.type].add(line_number);
    }
    const int pos = table_.size();
    table_.places.push_back({point.at, point.radius});
    table_.points.push_back({point.id, line_number, point.type});
    if (table_.in_walk_order) {
      if (const int parent = parent_on_path(point, pos); parent != kOffPath) {
        table_.parents.push_back(parent);
        return;
      }
      leave_walk_order();
    }
    table_.parent_ids.push_back(point.parent_id);
  }

  SwcTable& table() { return table_; }

 private:
  static constexpr int kOffPath = -2;

  // The parent's position (-1 for a root) while the walk order holds, else kOffPath. The
  // parent must be the last point or one of its ancestors: the ids fall along that chain,
  // and each point is passed over at most once, when the walk leaves its subtree for good.
  int parent_on_path(const RawPoint& point, int pos) const {
    if (pos > 0 && point.id <= table_.points[ix(pos - 1)].id) return kOffPath;
    if (point.parent_id == -1) return -1;
    int parent = pos - 1;
    while (parent >= 0 && table_.points[ix(parent)].id > point.parent_id) {
      parent = table_.parents[ix(parent)];
    }
    return parent >= 0 && table_.points[ix(parent)].id == point.parent_id ? parent : kOffPath;
  }

  // The parent ids of the points read so far, from the positions found for them.
  void leave_walk_order() {
    table_.in_walk_order = false;
    for (std::size_t pos = 0; pos < table_.parents.size(); ++pos) {
      const int parent = table_.parents[pos];
      table_.parent_ids.push_back(parent < 0 ? -1 : table_.points[ix(parent)].id);
    }
    table_.parents.clear();
  }

  std::string_view name_;
  SwcTable table_;
};

}  // namespace

std::string_view without_stray_returns(std::string_view line) {
  while (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool is_swc_comment_or_blank(std::string_view line) {
  const std::size_t start = skip_blanks(line, 0);
  return start == line.size() || line[start] == '#';
}

bool starts_with_swc_numbers(std::string_view line) {
  std::array<std::string_view, kPointFields> fields;
  if (split_fields(line, fields) < kPointFields) return false;
  double value = 0.0;
  return std::none_of(fields.begin(), fields.end(), [&](std::string_view field) {
    return scan_number(field, value) == Scan::not_number;
  });
}

SwcTable read_swc_table(std::string_view name, LineReader& input) {
  TableReader reader(name);
  std::string_view line;
  int line_number = 0;
  while (input.read(line)) {
    if (line_number == INT_MAX) fail(name, "too many lines", line_number);
    ++line_number;
    line = without_stray_returns(line);
    if ((!line.empty() && is_digit(line[0])) || !is_swc_comment_or_blank(line)) {
      reader.add(line, line_number);
    } else if (reader.table().points.empty() && skip_blanks(line, 0) < line.size()) {
      reader.table().description += line;
      reader.table().description += '\n';
    }
  }
  if (input.failed()) {
    throw read_error("read_swc", name, line_number + 1,
                     system_error_line(name, input.error_number()));
  }
  return std::move(reader.table());
}

}  // namespace arborix
