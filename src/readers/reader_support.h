// Pieces that every reader shares: what a reader is given, the messages about a line, the
// progress report and the tables of three-character point types.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "util/diagnostics.h"
#include "util/fields.h"
#include "util/line_reader.h"
#include "util/vocabulary.h"

namespace arborix {

// What every reader is given besides its input.
struct ReadContext {
  std::string_view input_name;
  bool average_z{};          // flatten a soma outline to its mean z
  ProgressSink* progress{};  // none: no progress lines
  WarningSink* warnings{};
  std::optional<InputSyntax> input_syntax;  // forced by the command line; else recognised
  // Where the syntax read by is noted as soon as a reader starts, so that a failed reading
  // still tells it (the run's report); none: not noted.
  std::optional<InputSyntax>* syntax_read{};
};

// Throws the RunError of "%s: invalid point type %3.3s in line %d\n", with `format` giving
// the reader's own wording around the three characters (a printf format taking name, type,
// line).
[[noreturn]] void reject_invalid_type(const char* format, const ReadContext& context,
                                      const TypeField& type, int line);

// Throws the RunError of "%s: invalid number in line %d\n".
[[noreturn]] void reject_invalid_number(const ReadContext& context, int line);

// Throws the RunError of "<reader>: error reading %s at line %d\n" with the input name;
// when the input failed rather than ended, then the name and the system's error text, as
// for a failed open, else `why` when given (whole lines).
[[noreturn]] void reject_read_error(std::string_view reader, const ReadContext& context,
                                    const LineReader& input, int line, std::string_view why = {});

inline bool all_finite(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// "arborix: WARNING: <input name>: <what>\n", an input warning (an error under --strict).
void warn_about_input(const ReadContext& context, std::string_view what);

// The warnings about a tree of a single point (an SWC root that no point continues, an ASC
// tree of one point) and an SWC neurite of one point hanging from the soma: neither has a
// segment to write, and each is left out.
std::string lone_point_warning(int line);
std::string lone_neurite_warning(int line);

// The number fields of a legacy point line, read as read_double reads them. A field whose
// text goes on past its number (a decimal comma, a letter, text with no number) gives an
// input warning that names the field, its text, the line and the value used; after the
// tenth such field the rest are only counted.
class NumberFields {
 public:
  explicit NumberFields(const ReadContext& context) : context_(context) {}

  // The field that starts in `column` (from 1) of line `line_number`, named `field`.
  double read(std::string_view line, std::size_t column, std::string_view field, int line_number);

  // At the end of the input: one warning with the total, when not every field was listed.
  void finish() const;

  static constexpr int kListed = 10;

 private:
  const ReadContext& context_;
  int n_malformed_{};
};

// The input ended inside a tree: "neurite <neurite>, begun in line <first_line>, is still
// open at the end of the input".
void warn_open_neurite(const ReadContext& context, int neurite, int first_line);

// "read %d lines\r" on every hundredth line.
void report_progress(const ReadContext& context, int line);

inline bool begins_with_digit(std::string_view line) {
  return !line.empty() && line.front() >= '0' && line.front() <= '9';
}

// Reads up to the first line that begins with a decimal digit; every line passed over adds
// 1 to `line_number`. False when the input ends (or fails) first.
bool skip_to_digit_line(LineReader& input, std::string_view& line, int& line_number);

// The point types of a syntax: an enum class whose values index `names`.
template <class Type, std::size_t N>
struct TypeTable {
  std::array<std::string_view, N> names;

  // The type whose name equals the field; none for an unknown one.
  constexpr std::optional<Type> find(const TypeField& field) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == as_view(field)) return static_cast<Type>(i);
    }
    return std::nullopt;
  }
};

// The point types that one state of a reader allows.
template <class Type>
class TypeSet {
 public:
  constexpr TypeSet(std::initializer_list<Type> types) {
    for (const Type t : types) bits_ |= bit(t);
  }
  constexpr TypeSet operator|(TypeSet other) const {
    TypeSet both = *this;
    both.bits_ |= other.bits_;
    return both;
  }
  constexpr bool has(std::optional<Type> type) const {
    return type.has_value() && (bits_ & bit(*type)) != 0;
  }

 private:
  static constexpr std::uint64_t bit(Type t) { return std::uint64_t{1} << static_cast<int>(t); }
  std::uint64_t bits_{};
};

}  // namespace arborix
