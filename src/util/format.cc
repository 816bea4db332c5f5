#include "util/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace arborix {

namespace {

constexpr int kMaxWidth = 64;  // wider padding is appended separately
constexpr int kMaxPrecision = 17;

// Room for the longest %g text at precision 17: "-0.0000" and 17 digits, or a sign, 17 digits,
// a point and "e-308".
constexpr int kTextCapacity = 32;

// Short copies move a whole block of this size: two vector moves instead of a call to
// memcpy. Every buffer they read or write has this much room behind the text.
constexpr int kCopyBlock = 32;

// A positive value rounded to `precision` significant digits: the integer `digits`, of exactly
// `precision` digits, times ten to the power (exponent - precision + 1).
struct Rounded {
  std::uint64_t digits;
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

// 10^k as the nearest double, for k from -kMaxFastExponent to kMaxFastExponent + 1. Up to
// 10^22 the powers are exact; 10^23 and the negative ones come from one correctly rounded
// operation on exact operands.
constexpr int kMaxFastExponent = 22;
constexpr auto kPow10Double = [] {
  std::array<double, 2 * kMaxFastExponent + 2> powers{};
  double power = 1;
  for (int k = 0; k <= kMaxFastExponent; ++k, power *= 10) {
    powers[kMaxFastExponent + k] = power;
    powers[kMaxFastExponent - k] = 1 / power;
  }
  powers.back() = powers[2 * kMaxFastExponent] * 10;
  return powers;
}();
static_assert(kPow10Double[kMaxFastExponent - 5] == 1e-5 && kPow10Double.back() == 1e23);

double pow10_double(int k) {
  return kPow10Double[kMaxFastExponent + k];
}

// floor(log10(2^binary_exponent)), exact for |binary_exponent| < 1650.
int decimal_exponent_of_binade(int binary_exponent) {
  return (binary_exponent * 78913) >> 18;
}

constexpr int kMaxFastPrecision = 12;

// Binary exponents whose binade lies within 10^-22 to 10^23.
constexpr int kMinFastBinaryExponent = -73;
constexpr int kMaxFastBinaryExponent = 76;

// Rounding in double arithmetic, for the magnitudes of coordinates and reports: with
// magnitude = v, the scaled value v * 10^scale is one multiplication by a power that is exact or
// correctly rounded, so it lies within 10^precision * 2^-52 of the exact product, far less than
// one unit. The nearest integer is decided unless the scaled value lies within twice that of a
// half; then, and wherever the numbers leave the range of the table, it gives up (false) for
// the exact paths below.
[[gnu::always_inline]] inline bool round_fast(double magnitude, int precision, Rounded& rounded) {
  if (precision > kMaxFastPrecision) return false;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int binary_exponent = static_cast<int>(bits >> 52) - 1023;
  if (static_cast<unsigned>(binary_exponent - kMinFastBinaryExponent) >
      kMaxFastBinaryExponent - kMinFastBinaryExponent) {
    return false;
  }
  // The binade holds at most one power of ten, so the decimal exponent is the estimate or one
  // more: both scalings are made side by side and the one below 10^precision is taken. Near the
  // power either may be taken, which gives the same digits once a carry to 10^precision is made.
  int exponent = decimal_exponent_of_binade(binary_exponent);
  const int scale = precision - 1 - exponent;
  if (static_cast<unsigned>(scale - 1 + kMaxFastExponent) > 2 * kMaxFastExponent) return false;
  const double low = magnitude * pow10_double(scale);
  const double high = magnitude * pow10_double(scale - 1);
  const bool up = low >= static_cast<double>(kPow10[precision]);
  const double scaled = up ? high : low;
  exponent += up ? 1 : 0;
  // Adding 2^52 rounds to an integer (ties to even; the scaled value is below 10^13), which
  // then fills the low bits. Taking 2^52 away again is exact, and so is the distance to it,
  // which decides whether the exact product rounds the same way.
  constexpr double kTwoTo52 = 0x1p52;
  const double shifted = scaled + kTwoTo52;
  const double nearest = shifted - kTwoTo52;
  const double tolerance = static_cast<double>(kPow10[precision]) * 0x1p-51;
  if (std::fabs(scaled - nearest) >= 0.5 - tolerance) return false;
  std::uint64_t digits = std::bit_cast<std::uint64_t>(shifted) & ((std::uint64_t{1} << 52) - 1);
  if (digits == kPow10[precision]) {
    digits = kPow10[precision - 1];
    ++exponent;
  }
  if (digits < kPow10[precision - 1] || digits >= kPow10[precision]) return false;
  rounded = {digits, exponent};
  return true;
}

constexpr int kMaxScale = 22;  // 2^53 * 10^22 < 2^127, so the scaled mantissa fits in 128 bits

uint128 pow10_128(int n) {
  return n <= 19 ? uint128{kPow10[n]} : uint128{kPow10[19]} * kPow10[n - 19];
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
  int exponent = decimal_exponent_of_binade(biased_exponent - 1023);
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
    rounded = {digits, exponent};
    return true;
  }
  return false;
}

// Any finite positive value, from one correctly rounded scientific conversion "d[.ddd]e+XX".
Rounded round_any(double magnitude, int precision) {
  char text[kTextCapacity];
  const char* const end = std::to_chars(text, text + sizeof text, magnitude,
                                        std::chars_format::scientific, precision - 1)
                              .ptr;
  std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
  for (int i = 0; i < precision - 1; ++i) digits = digits * 10 + (text[2 + i] - '0');
  const char* const mark = end[-4] == 'e' ? end - 4 : end - 5;
  int exponent = 0;
  for (const char* c = mark + 2; c != end; ++c) exponent = exponent * 10 + (*c - '0');
  return {digits, mark[1] == '-' ? -exponent : exponent};
}

[[gnu::noinline]] Rounded round_exact(double magnitude, int precision) {
  Rounded rounded;
  if (round_common(magnitude, precision, rounded)) return rounded;
  return round_any(magnitude, precision);
}

[[gnu::always_inline]] inline Rounded round_value(double magnitude, int precision) {
  Rounded rounded;
  if (round_fast(magnitude, precision, rounded)) return rounded;
  return round_exact(magnitude, precision);
}

constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Exactly `count` decimal digits of value (count at most 19), two at a time from the back.
void write_digits(char* out, std::uint64_t value, int count) {
  char* at = out + count;
  while (at - out >= 2) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  if (at != out) *out = static_cast<char>('0' + value);
}

char* copy_block(char* out, const char* text, int length) {
  assert(length <= kCopyBlock);
  std::memcpy(out, text, kCopyBlock);
  return out + length;
}

char* copy_text(char* out, const char* text, int length) {
  std::memcpy(out, text, length);
  return out + length;
}

char* write_exponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  if (exponent >= 100) {
    *out++ = static_cast<char>('0' + exponent / 100);
    exponent %= 100;
  }
  std::memcpy(out, &kDigitPairs[2 * exponent], 2);
  return out + 2;
}

// Eight decimal digits of value (below 10^8), one a byte from 0 to 9, the first in the lowest
// byte: two halves of four digits split into pairs, then into single digits, each lane at once.
[[gnu::always_inline]] inline std::uint64_t digit_bytes(std::uint64_t value) {
  constexpr std::uint64_t kLow7Bits = 0x0000007F0000007F;
  constexpr std::uint64_t kLow4Bits = 0x000F000F000F000F;
  std::uint64_t lanes = value / 10000 | (value % 10000) << 32;
  // v * 10486 >> 20 is v / 100 for v below 10^4, and u * 103 >> 10 is u / 10 for u below 100;
  // no product reaches the next lane.
  const std::uint64_t hundreds = ((lanes * 10486) >> 20) & kLow7Bits;
  lanes = hundreds | (lanes - hundreds * 100) << 16;
  const std::uint64_t tens = ((lanes * 103) >> 10) & kLow4Bits;
  return tens | (lanes - tens * 10) << 8;
}

constexpr std::uint64_t kAsciiZeros = 0x3030303030303030;
constexpr int kMaxWordPrecision = 8;

// The fixed form of a value of at most 8 significant digits, without trailing zeros, held in
// registers until it is stored: the digits in text order, where the decimal exponent puts the
// point, and the length.
struct FixedText {
  std::uint64_t digits;
  int exponent;
  int length;
};

// Rounded values with exponents from -4 to precision - 1, the fixed range of %g.
[[gnu::always_inline]] inline FixedText fixed_text(const Rounded& rounded, int precision) {
  const std::uint64_t digits = digit_bytes(rounded.digits) >> 8 * (kMaxWordPrecision - precision);
  // The first digit is not 0, so the highest byte that is not 0 is the last digit kept.
  const int kept = (71 - std::countl_zero(digits)) / 8;
  const int exponent = rounded.exponent;
  const int integer_digits = exponent + 1;
  int length = kept > integer_digits ? kept + 1 : integer_digits;
  if (exponent < 0) length = 1 - exponent + kept;
  return {digits + kAsciiZeros, exponent, length};
}

// Stores at `out` in overlapping pieces: "0.000" and the digits for a negative exponent, else
// the digits, the point and the digits after it. Writes up to 17 bytes; returns the end.
[[gnu::always_inline]] inline char* store_fixed(char* out, const FixedText& text) {
  if (text.exponent < 0) {
    std::memcpy(out, "0.000000", 8);
    std::memcpy(out + 1 - text.exponent, &text.digits, 8);
  } else {
    const int integer_digits = text.exponent + 1;
    // Two shifts, as the part after the point may be none of the word.
    const std::uint64_t fraction = (text.digits >> 4 * integer_digits) >> 4 * integer_digits;
    std::memcpy(out, &text.digits, 8);
    out[integer_digits] = '.';
    std::memcpy(out + integer_digits + 1, &fraction, 8);
  }
  return out + text.length;
}

// %g's choice between the fixed and the exponent form, without trailing zeros.
char* write_g(char* out, const Rounded& rounded, int precision) {
  char digits[kMaxPrecision + kCopyBlock];
  write_digits(digits, rounded.digits, precision);
  const int exponent = rounded.exponent;
  int kept = precision;
  while (kept > 1 && digits[kept - 1] == '0') --kept;

  if (exponent < -4 || exponent >= precision) {
    *out++ = digits[0];
    if (kept > 1) {
      *out++ = '.';
      out = copy_block(out, digits + 1, kept - 1);
    }
    return write_exponent(out, exponent);
  }
  if (exponent < 0) {
    // "0." and up to three zeros, all written, of which 1 - exponent characters are kept.
    std::memcpy(out, "0.000", 5);
    return copy_block(out + 1 - exponent, digits, kept);
  }
  const int integer_digits = exponent + 1;
  out = copy_block(out, digits, integer_digits);
  if (kept > integer_digits) {
    *out++ = '.';
    out = copy_block(out, digits + integer_digits, kept - integer_digits);
  }
  return out;
}

// Spaces for the padding, with a whole block's worth of room behind them.
void fill_padding(char* out, int padding) {
  if (padding <= kCopyBlock) {
    std::memset(out, ' ', kCopyBlock);
  } else {
    std::memset(out, ' ', padding);
  }
}

// Everything but the fixed form of short precisions: non-finite values, the exponent form and
// long precisions, composed in a buffer and then moved behind the padding.
[[gnu::noinline]] char* put_g_composed(char* out, double value, int width, int precision,
                                       bool blank_flag) {
  char text[kTextCapacity + kCopyBlock];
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
    end = write_g(end, round_value(std::fabs(value), precision), precision);
  }
  const int length = static_cast<int>(end - text);
  const int padding = std::max(width - length, 0);
  fill_padding(out, padding);
  return copy_block(out + padding, text, length);
}

// The conversion written at `out`, padded on the left to `width`; returns its end. The fixed
// form of short precisions, the common case, is computed before anything is stored and then
// stored once in its place: text that is stored in pieces and soon loaded whole would stall
// the processor. Inlined where the form is constant, so that the compiler folds it in.
[[gnu::always_inline]] inline char* put_g(char* out, double value, int width, int precision,
                                          bool blank_flag) {
  assert(precision >= 0 && precision <= kMaxPrecision);
  if (precision == 0) precision = 1;
  const double magnitude = std::fabs(value);
  if (precision > kMaxWordPrecision || !std::isfinite(value)) {
    return put_g_composed(out, value, width, precision, blank_flag);
  }
  FixedText text{kAsciiZeros, 0, 1};  // zero
  if (magnitude != 0) {
    const Rounded rounded = round_value(magnitude, precision);
    if (rounded.exponent < -4 || rounded.exponent >= precision) {
      return put_g_composed(out, value, width, precision, blank_flag);
    }
    text = fixed_text(rounded, precision);
  }
  const bool negative = std::signbit(value);
  const int sign_length = negative || blank_flag ? 1 : 0;
  const int padding = std::max(width - sign_length - text.length, 0);
  fill_padding(out, padding);
  out += padding;
  *out = negative ? '-' : ' ';
  return store_fixed(out + sign_length, text);
}

// One field of a point line, "%8.5g" or "% 8.5g".
char* put_point_field(char* out, double value, bool blank_flag) {
  return put_g(out, value, 8, 5, blank_flag);
}

}  // namespace

void append_g(std::string& out, double value, int width, int precision, bool blank_flag) {
  char text[kTextCapacity + kMaxWidth + kCopyBlock];
  const char* const end = put_g(text, value, std::min(width, kMaxWidth), precision, blank_flag);
  if (width > kMaxWidth) out.append(width - kMaxWidth, ' ');
  out.append(text, static_cast<std::size_t>(end - text));
}

namespace {

// The decimals that the quick path of append_shortest tries.
constexpr int kShortDecimals = 6;

// A value below 10^9 that is a decimal of at most kShortDecimals decimals, as that decimal
// when it is no longer than the exponent form: the text to_chars writes. Scaled by 10^d the
// value stays below 2^50, where its rounding interval is at most a quarter wide, so at most
// one decimal of d decimals reads back as the value, and rounding the scaled value finds it;
// the first d for which one does has the fewest digits. False when the value is none.
bool append_short_decimal(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e9) || magnitude == 0) return false;
  for (int d = 0; d <= kShortDecimals; ++d) {
    const double scale = kPow10Double[kMaxFastExponent + d];
    const double rounded = std::nearbyint(magnitude * scale);
    if (rounded / scale != magnitude) continue;
    auto n = static_cast<std::uint64_t>(rounded);
    char digits[20];
    char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const auto length = static_cast<int>(end - digits);
    int significant = length;
    while (significant > 1 && digits[significant - 1] == '0') --significant;
    const int exponent = length - 1 - d;
    const int exponent_form =
        significant + (significant > 1 ? 1 : 0) + 2 + (exponent >= 100 || exponent <= -100 ? 3 : 2);
    const int decimal_form = d == 0 ? length : (length > d ? length + 1 : d + 2);
    if (decimal_form > exponent_form) return false;
    if (value < 0) out += '-';
    if (d == 0) {
      out.append(digits, static_cast<std::size_t>(length));
    } else if (length > d) {
      out.append(digits, static_cast<std::size_t>(length - d));
      out += '.';
      out.append(digits + length - d, static_cast<std::size_t>(d));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(d - length), '0');
      out.append(digits, static_cast<std::size_t>(length));
    }
    return true;
  }
  return false;
}

}  // namespace

void append_shortest(std::string& out, double value) {
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  if (append_short_decimal(out, value)) return;
  char text[32];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

void append_int(std::string& out, long value, int width) {
  char text[24];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  const auto length = static_cast<int>(end - text);
  if (width > length) out.append(width - length, ' ');
  out.append(text, static_cast<std::size_t>(end - text));
}

double as_written_g(double value, int precision) {
  if (value == 0 || !std::isfinite(value)) return value;
  precision = std::clamp(precision, 1, kMaxPrecision);
  const Rounded r = round_value(std::fabs(value), precision);
  const int scale = r.exponent - precision + 1;  // the value is digits * 10^scale
  const bool exact_digits = r.digits < (std::uint64_t{1} << 53);
  double magnitude = 0;
  if (exact_digits && scale >= 0 && scale <= kMaxFastExponent) {
    magnitude = static_cast<double>(r.digits) * pow10_double(scale);  // one rounding
  } else if (exact_digits && scale < 0 && scale >= -kMaxFastExponent) {
    magnitude = static_cast<double>(r.digits) / pow10_double(-scale);  // one rounding
  } else {
    char text[kTextCapacity + 16];
    const int length = std::snprintf(text, sizeof text, "%llue%d",
                                     static_cast<unsigned long long>(r.digits), scale);
    std::from_chars(text, text + length, magnitude);
  }
  return value < 0 ? -magnitude : magnitude;
}

void append_point_line(std::string& out, double x, double y, double z, double d) {
  char line[4 * (kTextCapacity + 8) + kCopyBlock];
  char* end = put_point_field(line, x, true);
  *end++ = ' ';
  end = put_point_field(end, y, false);
  *end++ = ' ';
  end = put_point_field(end, z, false);
  *end++ = ' ';
  end = put_point_field(end, d, false);
  *end++ = '\n';
  out.append(line, static_cast<std::size_t>(end - line));
}

}  // namespace arborix
