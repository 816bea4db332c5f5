#pragma once

#include <cstddef>
#include <string_view>

namespace arborix {

// Numbers read from text exactly as the C library's strtod and strtol (base 10) read them in the
// C locale, but from a view that need not be followed by a NUL: leading white space is skipped,
// the longest prefix that forms a number is converted, and the text after it is ignored. Nothing
// beyond the end of the view is ever looked at.

// strtod: optional sign, then a decimal or hexadecimal floating constant, "inf", "infinity" or
// "nan" with an optional "(chars)", letters in either case. Gives 0 when no number starts the
// text; a too large magnitude gives an infinity, a too small one a subnormal or zero, as strtod
// does. errno is left unchanged.
double read_double(std::string_view text);
// The same; consumed receives the number of characters read, white space included, or 0 when no
// number starts the text.
double read_double(std::string_view text, std::size_t& consumed);

// strtol in base 10: optional sign and decimal digits. Gives 0 when there are no digits; values
// beyond the range of int give INT_MIN or INT_MAX.
int read_int(std::string_view text);
// The same; consumed receives the number of characters read, or 0 when there are no digits.
int read_int(std::string_view text, std::size_t& consumed);

}  // namespace arborix
