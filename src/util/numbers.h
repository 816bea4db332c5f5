// Text to numbers with the C library's semantics, on views that need not end in NUL.
#pragma once

#include <cstddef>
#include <string_view>

namespace arborix {

// What strtod returns for the text: leading white space skipped, read up to the first
// character that cannot continue the number, 0 when there is none.
double read_double(std::string_view text);
double read_double(std::string_view text, std::size_t& consumed);

// The decimal integer the text begins with, as strtol reads it (0 when there is none),
// held to the range of int instead of overflowing.
int read_int(std::string_view text);
int read_int(std::string_view text, std::size_t& consumed);

}  // namespace arborix
