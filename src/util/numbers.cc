#include "util/numbers.h"

#include <fast_float/fast_float.h>

#include <climits>
#include <cstdint>

namespace arborix {

namespace {

// Blanks first: they are what fixed-column fields are padded with.
const char* skip_space(const char* p, const char* end) {
  while (p != end && *p == ' ') ++p;
  while (p != end && is_c_space(*p)) ++p;
  return p;
}

// Everything else: exponents, long mantissas, infinities and NaNs, and text that is no number
// (null). Kept out of line, so that the common path above stays small.
[[gnu::noinline]] const char* read_any_decimal(const char* p, const char* end, double& magnitude) {
  const auto result = fast_float::from_chars(p, end, magnitude);
  return result.ec == std::errc{} ? result.ptr : nullptr;
}

}  // namespace

double read_double(std::string_view text, std::size_t& consumed) {
  consumed = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = skip_space(begin, end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // The sign is taken here, as fast_float reads a '-' of its own but no '+'.
  if (p == end || *p == '+' || *p == '-') return 0;
  double magnitude = 0;
  const char* number_end = read_plain_decimal(p, end, magnitude);
  if (number_end == nullptr) number_end = read_any_decimal(p, end, magnitude);
  if (number_end == nullptr) return 0;
  consumed = static_cast<std::size_t>(number_end - begin);
  return negative ? -magnitude : magnitude;
}

double read_double(std::string_view text) {
  std::size_t consumed = 0;
  return read_double(text, consumed);
}

int read_int(std::string_view text, std::size_t& consumed) {
  consumed = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = skip_space(begin, end);
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '+' || *p == '-')) ++p;
  const char* const first_digit = p;
  while (p != end && *p == '0') ++p;
  // Beyond ten significant digits every value is out of range, and the sum may have wrapped.
  const char* const first_significant = p;
  std::uint64_t magnitude = 0;
  p = read_digits(p, end, magnitude);
  if (p == first_digit) return 0;
  consumed = static_cast<std::size_t>(p - begin);
  const bool beyond = p - first_significant > 10;
  if (negative) {
    constexpr auto kLimit = std::uint64_t{1} << 31;  // -INT_MIN
    return beyond || magnitude >= kLimit ? INT_MIN : -static_cast<int>(magnitude);
  }
  return beyond || magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

int read_int(std::string_view text) {
  std::size_t consumed = 0;
  return read_int(text, consumed);
}

bool field_ends_after_number(std::string_view text, std::size_t consumed) {
  if (consumed == 0) {  // no number: only white space may follow
    while (consumed < text.size() && is_c_space(text[consumed])) ++consumed;
    return consumed == text.size();
  }
  return consumed >= text.size() || is_blank(text[consumed]);
}

}  // namespace arborix
