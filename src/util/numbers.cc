#include "util/numbers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace arborix {

double read_double(std::string_view text, std::size_t& consumed) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  consumed = static_cast<std::size_t>(end - copy.c_str());
  return value;
}

double read_double(std::string_view text) {
  std::size_t consumed = 0;
  return read_double(text, consumed);
}

int read_int(std::string_view text, std::size_t& consumed) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 10);
  consumed = static_cast<std::size_t>(end - copy.c_str());
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int read_int(std::string_view text) {
  std::size_t consumed = 0;
  return read_int(text, consumed);
}

}  // namespace arborix
