#include "util/numbers.h"

#include <fast_float/fast_float.h>

#include <climits>
#include <cstdint>

namespace arborix {

namespace {

// isspace in the C locale, without its dependence on the current locale and on the sign of char.
bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Blanks first: they are what fixed-column fields are padded with.
const char* skip_space(const char* p, const char* end) {
  while (p != end && *p == ' ') ++p;
  while (p != end && is_c_space(*p)) ++p;
  return p;
}

// A run of digits appended to `digits`, which wraps when the run is long: the caller counts.
const char* read_digit_run(const char* p, const char* end, std::uint64_t& digits) {
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit >= 10) break;
    digits = digits * 10 + digit;
  }
  return p;
}

// Digits with an optional point and fraction, no exponent, at most 19 digits of value at most
// 2^53, which decimal_value gives exactly. Most fields of the input formats are of this kind.
// Returns null for anything else.
const char* read_plain_decimal(const char* p, const char* end, double& magnitude) {
  constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
  const char* const first = p;
  std::uint64_t digits = 0;
  p = read_digit_run(p, end, digits);
  std::ptrdiff_t count = p - first;
  std::ptrdiff_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const fraction_start = ++p;
    p = read_digit_run(p, end, digits);
    fraction = p - fraction_start;
    count += fraction;
  }
  if (count == 0 || count > 19 || digits > kExactLimit) return nullptr;
  if (p != end && (*p == 'e' || *p == 'E')) return nullptr;
  magnitude = decimal_value(digits, static_cast<std::size_t>(fraction));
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
  p = read_digit_run(p, end, magnitude);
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
  if (consumed == 0) {
    for (const char c : text) {
      if (!is_blank(c)) return false;
    }
    return true;
  }
  return consumed >= text.size() || is_blank(text[consumed]);
}

}  // namespace arborix
