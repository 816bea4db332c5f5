#include "util/numbers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace arborix {

namespace {

// isspace in the C locale, without its dependence on the current locale and on the sign of char.
bool is_c_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  return pos;
}

// True when the text at pos can only be a plain decimal constant, the form from_chars reads
// exactly as strtod does. Hexadecimal constants, infinities and NaNs go to strtod.
bool starts_decimal(std::string_view text, std::size_t pos) {
  const std::size_t rest = text.size() - pos;
  if (rest == 0) return false;
  const char c = text[pos];
  if (c == '.') return rest > 1 && is_digit(text[pos + 1]);
  if (!is_digit(c)) return false;
  return !(c == '0' && rest > 1 && (text[pos + 1] == 'x' || text[pos + 1] == 'X'));
}

// A character that strtod might read after the leading white space.
bool may_continue_number(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

// strtod itself, for text that starts after the white space. Only the characters that strtod
// could possibly read are copied into the NUL-terminated buffer it needs.
double read_with_strtod(std::string_view text, std::size_t& consumed) {
  std::size_t length = 0;
  while (length < text.size() && may_continue_number(text[length])) ++length;
  const std::string buffer(text.substr(0, length));
  const int saved_errno = errno;
  char* end = nullptr;
  const double value = std::strtod(buffer.c_str(), &end);
  errno = saved_errno;
  consumed = static_cast<std::size_t>(end - buffer.c_str());
  return value;
}

}  // namespace

double read_double(std::string_view text, std::size_t& consumed) {
  const std::size_t start = skip_space(text);
  std::size_t pos = start;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  if (starts_decimal(text, pos)) {
    double magnitude = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + pos, end, magnitude);
    // Out of range (overflow, underflow) is left to strtod, which knows what to return.
    if (ec == std::errc{}) {
      consumed = static_cast<std::size_t>(ptr - text.data());
      return negative ? -magnitude : magnitude;
    }
  }
  const double value = read_with_strtod(text.substr(start), consumed);
  if (consumed > 0) consumed += start;
  return value;
}

double read_double(std::string_view text) {
  std::size_t consumed = 0;
  return read_double(text, consumed);
}

int read_int(std::string_view text, std::size_t& consumed) {
  std::size_t pos = skip_space(text);
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t first_digit = pos;
  // Stops growing once it is beyond every int, so that it cannot overflow.
  constexpr std::int64_t kBeyondInt = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    if (magnitude < kBeyondInt) magnitude = magnitude * 10 + (text[pos] - '0');
  }
  if (pos == first_digit) {
    consumed = 0;
    return 0;
  }
  consumed = pos;
  if (negative) return magnitude > -std::int64_t{INT_MIN} ? INT_MIN : static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

int read_int(std::string_view text) {
  std::size_t consumed = 0;
  return read_int(text, consumed);
}

}  // namespace arborix
