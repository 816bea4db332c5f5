#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace arborix {

// digits / 10^fraction_digits, the value strtod gives for the decimal text they were read
// from, as long as digits is at most 2^53 and fraction_digits at most 19: both are then exact
// doubles, and one division rounds their quotient correctly (Clinger's fast path). The quick
// paths of the readers end here.
inline double decimal_value(std::uint64_t digits, std::size_t fraction_digits) {
  static constexpr std::array<double, 20> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                       1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                       1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  return static_cast<double>(digits) / kPowersOfTen[fraction_digits];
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
// empty or blank.
bool field_ends_after_number(std::string_view text, std::size_t consumed);

}  // namespace arborix
