#include "util/format.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace arborix {

namespace {

constexpr int kMaxPrecision = 17;

// Room for the longest %g text at precision 17: "-0.0000" and 17 digits, or a sign, 17 digits,
// a point and "e-308".
constexpr int kTextCapacity = 32;

// A non-negative value rounded to `precision` significant digits: digits[0].digits[1...] times
// ten to the power exponent. digits[0] is not '0' unless the value is zero.
struct Rounded {
  char digits[kMaxPrecision];
  int exponent;
};

__extension__ typedef unsigned __int128 uint128;

constexpr auto kPow10 = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();
constexpr int kMaxScale = 22;  // 2^53 * 10^22 < 2^127, so the scaled mantissa fits in 128 bits

uint128 pow10_128(int n) {
  return n <= 19 ? uint128{kPow10[n]} : uint128{kPow10[19]} * kPow10[n - 19];
}

void write_digits(std::uint64_t value, int count, char* digits) {
  for (int i = count - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Exact rounding in integer arithmetic for the common magnitudes (roughly 1e-20 to 4e15, and
// not beyond precision - 1 as decimal exponent): the value is m / 2^shift, so value * 10^scale
// is m * 10^scale / 2^shift and the bits shifted out decide the rounding, ties to even as in
// printf. Returns false where the numbers would not fit; round_any takes those.
bool round_common(double magnitude, int precision, Rounded& rounded) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased_exponent = static_cast<int>(bits >> 52);
  const int shift = 1075 - biased_exponent;
  if (biased_exponent == 0 || shift < 1 || shift > 120) return false;
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;

  // The decimal exponent estimated from the binary one, at most one off; corrected below.
  int exponent = ((biased_exponent - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int scale = precision - 1 - exponent;
    if (scale < 0 || scale > kMaxScale) return false;
    const uint128 scaled = mantissa * pow10_128(scale);
    std::uint64_t digits = static_cast<std::uint64_t>(scaled >> shift);
    if (digits < kPow10[precision - 1]) {
      --exponent;
      continue;
    }
    if (digits >= kPow10[precision]) {
      ++exponent;
      continue;
    }
    const uint128 rest = scaled & ((uint128{1} << shift) - 1);
    const uint128 half = uint128{1} << (shift - 1);
    if (rest > half || (rest == half && digits % 2 == 1)) ++digits;
    if (digits == kPow10[precision]) {
      digits = kPow10[precision - 1];
      ++exponent;
    }
    write_digits(digits, precision, rounded.digits);
    rounded.exponent = exponent;
    return true;
  }
  return false;
}

// Any finite value, from one correctly rounded scientific conversion "d[.ddd]e+XX".
void round_any(double magnitude, int precision, Rounded& rounded) {
  char text[kTextCapacity];
  const char* const end = std::to_chars(text, text + sizeof text, magnitude,
                                        std::chars_format::scientific, precision - 1)
                              .ptr;
  rounded.digits[0] = text[0];
  std::memcpy(rounded.digits + 1, text + 2, precision - 1);
  const char* const mark = end[-4] == 'e' ? end - 4 : end - 5;
  int exponent = 0;
  for (const char* c = mark + 2; c != end; ++c) exponent = exponent * 10 + (*c - '0');
  rounded.exponent = mark[1] == '-' ? -exponent : exponent;
}

char* copy_text(char* out, const char* text, int length) {
  std::memcpy(out, text, length);
  return out + length;
}

char* write_exponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) *out++ = static_cast<char>('0' + exponent / 100);
  *out++ = static_cast<char>('0' + exponent / 10 % 10);
  *out++ = static_cast<char>('0' + exponent % 10);
  return out;
}

// %g's choice between the fixed and the exponent form, without trailing zeros.
char* write_g(char* out, const Rounded& rounded, int precision) {
  const char* const digits = rounded.digits;
  const int exponent = rounded.exponent;
  int kept = precision;
  while (kept > 1 && digits[kept - 1] == '0') --kept;

  if (exponent < -4 || exponent >= precision) {
    *out++ = digits[0];
    if (kept > 1) {
      *out++ = '.';
      out = copy_text(out, digits + 1, kept - 1);
    }
    return write_exponent(out, exponent);
  }
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    return copy_text(out, digits, kept);
  }
  const int integer_digits = exponent + 1;
  out = copy_text(out, digits, integer_digits);
  if (kept > integer_digits) {
    *out++ = '.';
    out = copy_text(out, digits + integer_digits, kept - integer_digits);
  }
  return out;
}

void append_padded(std::string& out, const char* text, int length, int width) {
  if (width > length) out.append(width - length, ' ');
  out.append(text, length);
}

}  // namespace

void append_g(std::string& out, double value, int width, int precision, bool blank_flag) {
  assert(precision >= 0 && precision <= kMaxPrecision);
  if (precision == 0) precision = 1;
  char text[kTextCapacity];
  char* end = text;
  if (std::signbit(value)) {
    *end++ = '-';
  } else if (blank_flag) {
    *end++ = ' ';
  }
  if (std::isnan(value)) {
    end = copy_text(end, "nan", 3);
  } else if (std::isinf(value)) {
    end = copy_text(end, "inf", 3);
  } else {
    const double magnitude = std::fabs(value);
    Rounded rounded;
    if (magnitude == 0) {
      std::memset(rounded.digits, '0', precision);
      rounded.exponent = 0;
    } else if (!round_common(magnitude, precision, rounded)) {
      round_any(magnitude, precision, rounded);
    }
    end = write_g(end, rounded, precision);
  }
  append_padded(out, text, static_cast<int>(end - text), width);
}

void append_int(std::string& out, long value, int width) {
  char text[24];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  append_padded(out, text, static_cast<int>(end - text), width);
}

void append_point_line(std::string& out, double x, double y, double z, double d) {
  append_g(out, x, 8, 5, true);
  out += ' ';
  append_g(out, y, 8, 5);
  out += ' ';
  append_g(out, z, 8, 5);
  out += ' ';
  append_g(out, d, 8, 5);
  out += '\n';
}

}  // namespace arborix
