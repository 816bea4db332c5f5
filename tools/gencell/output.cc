/*
 * Formats scaled integers as decimal text and sends buffered text to standard output. The put
 * functions append to a string, such as the buffer behind Output, which is flushed as it fills;
 * close() must come last to write the rest. A write error or a value too wide for its column ends
 * the program.
 */
#include "gencell/output.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arborix::gencell {
namespace {

long long power_of_ten(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// v / 10^n rounded half away from zero.
long long rounded(long long v, int n) {
  if (n == 0) return v;
  long long p = power_of_ten(n);
  // For v = -15 and n = 1 this is -((5 + 15) / 10) = -2.
  return v >= 0 ? (v + p / 2) / p : -((p / 2 - v) / p);
}

}  // namespace

void fail(const std::string& message) {
  std::fprintf(stderr, "gencell: %s\n", message.c_str());
  std::exit(1);
}

void Output::flush() {
  // Discarded text counts too; text still in the buffer does not.
  bytes_ += buf_.size();
  if (!discard_ && !buf_.empty() &&
      std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size()) {
    fail(std::string("error writing standard output: ") + std::strerror(errno));
  }
  buf_.clear();
}

void Output::close() {
  flush();
  // fwrite may leave data in stdio's own buffer, so a late error shows only here.
  if (!discard_ && std::fflush(stdout) != 0) {
    fail(std::string("error writing standard output: ") + std::strerror(errno));
  }
}

void put_fixed(std::string& out, long long v, int decimals, int width) {
  char reversed[32];
  int n = 0;
  // Negated as unsigned because the smallest long long has no positive counterpart.
  unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
  for (int i = 0; i < decimals; ++i, a /= 10) reversed[n++] = static_cast<char>('0' + a % 10);
  if (decimals > 0) reversed[n++] = '.';
  do {
    reversed[n++] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (v < 0) reversed[n++] = '-';
  for (int i = n; i < width; ++i) out += ' ';
  while (n > 0) out += reversed[--n];
}

void put_fitted(std::string& out, long long v, int decimals, int width) {
  const std::size_t start = out.size();
  const std::size_t room = width == 0 ? std::string::npos : static_cast<std::size_t>(width);
  for (int kept = decimals; kept >= 0; --kept) {
    // Each try rounds v afresh, so rounding errors don't add up: 1234567 with six decimals in
    // width 4 ends as 1.23.
    put_fixed(out, rounded(v, decimals - kept), kept, 0);
    // Without decimals the zeros belong to the number: 100 must not become 1.
    if (kept > 0) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    std::size_t size = out.size() - start;
    if (size <= room) {
      if (width > 0) out.insert(start, room - size, ' ');
      return;
    }
    out.resize(start);
  }
  std::string value;
  // Width 0 accepts the first try, so this call cannot recurse again.
  put_fitted(value, v, decimals, 0);
  fail("the value " + value + " does not fit a column of " + std::to_string(width) + " characters");
}

void put_int(std::string& out, long long v, int width) {
  put_fixed(out, v, 0, width);
}

void pad_to(std::string& out, std::size_t line_start, std::size_t columns) {
  while (out.size() < line_start + columns) out += ' ';
}

void Style::put(std::string& out, long long v, int shift, int width) const {
  if (fit) {
    put_fitted(out, v, decimals - shift, width);
  } else {
    put_fixed(out, v, decimals - shift, width);
  }
}

long long Style::hundredths(double v) const {
  // With six decimals, 1234567 / 10^4 rounds to 123.
  return std::llround(v / static_cast<double>(power_of_ten(decimals - 2)));
}

}  // namespace arborix::gencell
