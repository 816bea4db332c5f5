// Dynamic strings: texts that grow by appending, with the allocation failure report of
// every other growth. Each returns 0, or 1 after the report.
#pragma once

#include <string>
#include <string_view>

namespace arborix {

int strsave(std::string& target, std::string_view text);
int stradd(std::string& target, std::string_view text);
// As strsave and stradd with at most n characters of text (none when n <= 0).
int strnsave(std::string& target, std::string_view text, int n);
int strnadd(std::string& target, std::string_view text, int n);

}  // namespace arborix
