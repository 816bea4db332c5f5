#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace arborix {

// digits / 10^fraction_digits, the value strtod gives for the decimal text they were read
// from, as long as digits is at most 2^53 and fraction_digits at most 19: both are then exact
// doubles, and one division rounds their quotient correctly (Clinger's fast path).
inline double decimal_value(std::uint64_t digits, std::size_t fraction_digits) {
  static constexpr std::array<double, 20> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                       1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                       1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  return static_cast<double>(digits) / kPowersOfTen[fraction_digits];
}

// White space as isspace() takes it in the C locale, whatever the locale and the sign of char.
constexpr bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// What separates the fields of a line.
constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The quick path of every reader's numbers. kGuarded: a character that cannot continue the
// number is known to come before `end` (a line end, or a stop character behind a copy), so
// that `end` is not looked at.

// Moves `at` past a run of decimal digits, appended to `digits`, which wraps past 19 of them:
// the caller counts.
template <bool kGuarded = false>
[[gnu::always_inline]] inline const char* read_digits(const char* at, const char* end,
                                                      std::uint64_t& digits) {
  for (unsigned d;
       (kGuarded || at != end) &&
       (d = static_cast<unsigned>(static_cast<unsigned char>(*at)) - unsigned{'0'}) < 10;
       ++at) {
    digits = digits * 10 + d;
  }
  return at;
}

// Digits with an optional point and fraction, no sign and no exponent, at most 19 digits of
// value at most 2^53, which decimal_value gives exactly: most fields of the input formats.
// Gives where the number stops, or null for anything else (an exponent included).
template <bool kGuarded = false>
[[gnu::always_inline]] inline const char* read_plain_decimal(const char* at, const char* end,
                                                             double& magnitude) {
  constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
  const auto more = [&] { return kGuarded || at != end; };
  const char* const first = at;
  std::uint64_t digits = 0;
  at = read_digits<kGuarded>(at, end, digits);
  std::ptrdiff_t count = at - first;
  std::ptrdiff_t fraction = 0;
  if (more() && *at == '.') {
    const char* const point = ++at;
    at = read_digits<kGuarded>(at, end, digits);
    fraction = at - point;
    count += fraction;
  }
  if (count == 0 || count > 19 || digits > kExactLimit) return nullptr;
  if (more() && (*at == 'e' || *at == 'E')) return nullptr;
  magnitude = decimal_value(digits, static_cast<std::size_t>(fraction));
  return at;
}

// Numbers read from fields of decimal text, from a view that need not be followed by a NUL:
// leading white space is skipped, the longest prefix that forms a number is converted, and the
// text after it is ignored. Nothing beyond the end of the view is ever looked at.

// An optional sign, then decimal digits with an optional fraction and exponent, or "inf",
// "infinity" or "nan" with an optional "(chars)", letters in either case (so that a reader can
// reject what is not finite; a NaN carries no payload). Rounded correctly, as strtod rounds the
// same text; a too large magnitude gives an infinity, a too small one a subnormal or zero. The
// input formats are decimal: "0x5" reads the 0 and stops at the x. Gives 0 when no number
// starts the text.
double read_double(std::string_view text);
// The same; consumed receives the number of characters read, white space included, or 0 when no
// number starts the text.
double read_double(std::string_view text, std::size_t& consumed);

// strtol in base 10: optional sign and decimal digits. Gives 0 when there are no digits; values
// beyond the range of int give INT_MIN or INT_MAX.
int read_int(std::string_view text);
// The same; consumed receives the number of characters read, or 0 when there are no digits.
int read_int(std::string_view text, std::size_t& consumed);

// Whether a field holds nothing but its number: the character after the `consumed` characters
// that read_double or read_int read is a blank, a tab or the end of the text ("1.2x", "-0,95"
// and "0x5" do not end there). A field with no number (consumed 0) ends well only when it is
// empty or white space.
bool field_ends_after_number(std::string_view text, std::size_t consumed);

}  // namespace arborix
