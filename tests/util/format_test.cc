#include "util/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace arborix {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Random values per sampling test; ARBORIX_RANDOM_SAMPLES overrides it for a longer run.
int random_samples() {
  if (const char* text = std::getenv("ARBORIX_RANDOM_SAMPLES")) return std::atoi(text);
  return kSanitized ? 100'000 : 1'000'000;
}

struct GForm {
  int width;
  int precision;
  bool blank;
};

std::string printf_format(const GForm& form) {
  std::string format = "%";
  if (form.blank) format += ' ';
  if (form.width > 0) format += std::to_string(form.width);
  format += '.' + std::to_string(form.precision) + 'g';
  return format;
}

std::string via_printf(const std::string& format, double value) {
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

std::string via_append_g(double value, const GForm& form) {
  std::string out = "<";  // what is already in the buffer must stay
  append_g(out, value, form.width, form.precision, form.blank);
  return out.substr(1);
}

double from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A finite double of any sign, mantissa and binary exponent; every 64th sample `i` has the
// exponent of zero and the subnormals.
double of_any_exponent(std::mt19937_64& random, int i) {
  const std::uint64_t exponent = i % 64 == 0 ? 0 : random() % 2047;  // never inf or nan
  const std::uint64_t bits =
      (random() & ((std::uint64_t{1} << 52) - 1)) | exponent << 52 | (random() % 2) << 63;
  return from_bits(bits);
}

// Compares one value in one form and reports the first few differences in full.
void expect_same(double value, const GForm& form, int& failures) {
  const std::string format = printf_format(form);
  const std::string expected = via_printf(format, value);
  const std::string actual = via_append_g(value, form);
  if (expected != actual && ++failures <= 20) {
    ADD_FAILURE() << format << " of " << via_printf("%a", value) << ": printf \"" << expected
                  << "\", append_g \"" << actual << "\"";
  }
}

// The forms the writers and reports use.
const std::vector<GForm> kWriterForms = {
    {0, 6, false}, {7, 6, false}, {8, 6, false},  {8, 5, false},  {8, 5, true},   {7, 4, false},
    {7, 5, false}, {9, 6, false}, {12, 6, false}, {11, 6, false}, {37, 5, false}, {45, 4, false},
};

std::vector<double> hand_picked_values() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // clang-format off
  std::vector<double> values = {
      0.0, -0.0, 1.0, 2.0, 0.5, 1.5, 2.5, 9.5, 10.0, 75.0, 12.345, 0.1, 0.2, 0.3,
      1.0 / 3.0, 2.0 / 3.0, std::numbers::pi,
      // rounding carries into a new leading digit
      9.99995, 9.999995, 99999.5, 999999.5, 999999.0, 9999999.0, 0.000099999,
      // the switch between the fixed and the exponent form
      0.0001, 0.00001, 0.000123456, 123456.0, 1234567.0, 1e15, 1e16, 1e17, 1e21, 1e22, 1e100,
      // exact ties and values just beside them
      0.125, 0.375, 2.675, 1.005, 4503599627370496.5, 1.0000000000000002, 0.99999999999999989,
      // the ends of the range
      1e-300, 1e-310, 4.9406564584124654e-324, std::ldexp(1.0, -1074),
      std::ldexp(1.0, -1022) - std::ldexp(1.0, -1074), DBL_MIN, DBL_MAX, DBL_EPSILON,
      9007199254740991.0, 9007199254740992.0, std::ldexp(1.0, 63), inf, nan};
  // clang-format on
  for (int digits = 1; digits <= 17; ++digits) {
    const double power = std::pow(10.0, digits);
    values.push_back(power);
    values.push_back(power - 1);
    values.push_back(power - 0.5);
    values.push_back(1 / power);
  }
  for (std::uint64_t n = 1; n <= (std::uint64_t{1} << 53); n = n * 3 + 1) {
    values.push_back(static_cast<double>(n));
  }
  values.push_back(static_cast<double>(std::uint64_t{1} << 53));
  const std::size_t positives = values.size();
  for (std::size_t i = 0; i < positives; ++i) values.push_back(-values[i]);
  return values;
}

TEST(AppendG, HandPickedValuesMatchPrintfInEveryForm) {
  int failures = 0;
  for (double value : hand_picked_values()) {
    for (int precision = 0; precision <= 17; ++precision) {
      for (int width : {0, 1, 7, 8, 9, 11, 12, 37, 45}) {
        for (bool blank : {false, true}) expect_same(value, {width, precision, blank}, failures);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(AppendG, DefaultsAreThoseOfPercentG) {
  for (double value : hand_picked_values()) {
    std::string out;
    append_g(out, value);
    EXPECT_EQ(out, via_printf("%g", value));
  }
}

TEST(AppendG, NonFiniteValuesAndZeroSigns) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    GForm form;
    const char* text;
  } cases[] = {
      {inf, {0, 6, false}, "inf"},     {-inf, {0, 6, false}, "-inf"},
      {nan, {0, 6, false}, "nan"},     {-nan, {0, 6, false}, "-nan"},
      {inf, {8, 5, true}, "     inf"}, {nan, {0, 5, true}, " nan"},
      {-0.0, {0, 6, false}, "-0"},     {-0.0, {8, 5, true}, "      -0"},
      {0.0, {8, 5, true}, "       0"}, {0.0, {0, 5, true}, " 0"},
      {-1.5, {0, 5, true}, "-1.5"},    {123456789.0, {8, 5, true}, " 1.2346e+08"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(via_append_g(c.value, c.form), c.text) << printf_format(c.form);
    EXPECT_EQ(via_append_g(c.value, c.form), via_printf(printf_format(c.form), c.value));
  }
}

// k / 2^j has an exact decimal expansion that ends in 5, so one precision lands exactly on a tie,
// which printf breaks towards the even digit.
TEST(AppendG, ExactDecimalTiesMatchPrintf) {
  std::mt19937_64 random(20240611);
  int failures = 0;
  for (int i = 0; i < 20'000; ++i) {
    const int scale = static_cast<int>(random() % 40);
    const std::uint64_t odd = (random() % (std::uint64_t{1} << (1 + random() % 40))) | 1;
    const double value = std::ldexp(static_cast<double>(odd), -scale);
    for (int precision = 1; precision <= 17; ++precision) {
      expect_same(value, {0, precision, false}, failures);
    }
  }
  for (int n = 0; n < 100'000; ++n) {
    const int digits = static_cast<int>(std::to_string(n).size());
    expect_same(n + 0.5, {0, digits, false}, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Every other pattern gets a binary exponent between -68 and 51, where most real data lies.
TEST(AppendG, RandomBitPatternsMatchPrintf) {
  std::mt19937_64 random(7);
  constexpr std::uint64_t kExponentBits = std::uint64_t{0x7ff} << 52;
  int failures = 0;
  const int samples = random_samples();
  for (int i = 0; i < samples;) {
    std::uint64_t bits = random();
    if (i % 2 == 1) bits = (bits & ~kExponentBits) | (955 + random() % 120) << 52;
    const double value = from_bits(bits);
    if (!std::isfinite(value)) continue;
    expect_same(value, {0, 1 + i % 17, false}, failures);
    expect_same(value, kWriterForms[i % kWriterForms.size()], failures);
    ++i;
  }
  EXPECT_EQ(failures, 0);
}

// Coordinates, diameters and lengths as digitizers write them and as sums and means make them.
TEST(AppendG, RandomCoordinateValuesMatchPrintf) {
  std::mt19937_64 random(11);
  int failures = 0;
  const int samples = random_samples();
  const double divisors[] = {1, 10, 100, 1000, 10000, 3, 7};
  for (int i = 0; i < samples; ++i) {
    const std::int64_t k = static_cast<std::int64_t>(random() % 20'000'001) - 10'000'000;
    const double value = k / divisors[i % std::size(divisors)];
    expect_same(value, {8, 5, i % 2 == 0}, failures);
    expect_same(value, kWriterForms[i % kWriterForms.size()], failures);
    expect_same(value, {0, 1 + i % 17, false}, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Every binary exponent, subnormals included, at every precision, width and flag.
TEST(AppendG, RandomValuesOfEveryExponentMatchPrintf) {
  std::mt19937_64 random(13);
  int failures = 0;
  const int samples = random_samples() / 8;
  for (int i = 0; i < samples; ++i) {
    const double value = of_any_exponent(random, i);
    for (int precision = 1; precision <= 17; ++precision) {
      expect_same(value, {static_cast<int>(random() % 14), precision, random() % 2 == 0}, failures);
    }
  }
  EXPECT_EQ(failures, 0);
}

// The values that round exactly half way at some precision: decimal texts of precision + 1
// digits ending in 5, read as the nearest double, and the doubles a few steps to either side.
// Which way they go depends on the exact binary value, as for printf.
TEST(AppendG, ValuesAtRoundingBoundariesMatchPrintf) {
  std::mt19937_64 random(19);
  int failures = 0;
  for (int i = 0; i < 40'000; ++i) {
    const int precision = 1 + i % 17;
    std::string text = std::to_string(1 + random() % 9);
    for (int d = 1; d < precision; ++d) text += static_cast<char>('0' + random() % 10);
    text += "5e" + std::to_string(static_cast<int>(random() % 70) - 35);
    double value = std::strtod(text.c_str(), nullptr);
    for (int step = 0; step < 3; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 7; ++step) {
      expect_same(value, {0, precision, false}, failures);
      expect_same(-value, {8, precision, i % 2 == 0}, failures);
      value = std::nextafter(value, HUGE_VAL);
    }
  }
  EXPECT_EQ(failures, 0);
}

// Around powers of ten: the decimal exponent changes there, and with it the choice between the
// fixed and the exponent form (1e-5 and 1e-4, 10^(precision - 1) and 10^precision), also when
// the rounding carries into the power.
TEST(AppendG, ValuesAroundPowersOfTenMatchPrintf) {
  int failures = 0;
  for (int k = -40; k <= 40; ++k) {
    const double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    for (int precision = 1; precision <= 17; ++precision) {
      // Just below the power by half a unit in the last of `precision` digits.
      const double carry = power * (1 - 0.5 * std::pow(10.0, -precision));
      for (double centre : {power, carry}) {
        double value = centre;
        for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
        for (int step = 0; step < 9; ++step) {
          expect_same(value, {0, precision, false}, failures);
          expect_same(value, {8, precision, true}, failures);
          value = std::nextafter(value, HUGE_VAL);
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Every five-digit value in every fixed position of "%8.5g", and its neighbours.
TEST(AppendG, EveryFiveDigitValueMatchesPrintf) {
  int failures = 0;
  for (int digits = 10000; digits <= 99999; ++digits) {
    for (int shift = 0; shift <= 9; ++shift) {
      const double value = digits / std::pow(10.0, shift);
      expect_same(value, {8, 5, shift % 2 == 0}, failures);
      if (digits % 7 == 0) {
        expect_same(std::nextafter(value, 0.0), {8, 5, false}, failures);
        expect_same(-std::nextafter(value, HUGE_VAL), {8, 5, false}, failures);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Subnormals, the smallest normals and the largest values, at every precision.
TEST(AppendG, TinyAndHugeValuesMatchPrintf) {
  std::mt19937_64 random(37);
  int failures = 0;
  for (int i = 0; i < 20'000; ++i) {
    const std::uint64_t mantissa = random() & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t exponent = i % 3 == 0   ? 0
                                   : i % 3 == 1 ? 1 + random() % 4
                                                : 2040 + random() % 7;
    const double value = from_bits(mantissa >> (random() % 52) | exponent << 52);
    for (int precision = 1; precision <= 17; ++precision) {
      expect_same(value, {0, precision, false}, failures);
      expect_same(-value, {12, precision, true}, failures);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(AppendG, PointLineMatchesTheModelFileFormat) {
  // The blank flag written eight times over; built at run time, as the compiler rightly frowns
  // at repeated flags in a literal.
  const std::string format = "%" + std::string(8, ' ') + "8.5g %8.5g %8.5g %8.5g\n";
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> coordinate(-2000.0, 2000.0);
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 123456.0, -123456.0, 1e-7, 0.00012345};
  for (int i = 0; i < 10'000; ++i) values.push_back(coordinate(random));
  for (std::size_t i = 0; i + 3 < values.size(); ++i) {
    char expected[256];
    std::snprintf(expected, sizeof expected, format.c_str(), values[i], values[i + 1],
                  values[i + 2], values[i + 3]);
    std::string actual;
    append_point_line(actual, values[i], values[i + 1], values[i + 2], values[i + 3]);
    ASSERT_EQ(actual, expected);
  }
  std::string line;
  append_point_line(line, 1.5, -2.25, 0.0, 10.125);
  EXPECT_EQ(line, "     1.5    -2.25        0   10.125\n");
}

std::string via_to_chars(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Decimals of every number of digits and decimals as digitizers and sums make them, the
// places where the decimal form and the exponent form are equally long (100000, 1e-05,
// 1200000), the neighbours of each, and random bit patterns: byte for byte to_chars's text.
TEST(AppendShortest, MatchesToChars) {
  std::mt19937_64 random(41);
  std::vector<double> values = {0.0, -0.0, 1e-5, 1e-4,  1e5,  1e6,    1.2e6,   123456789, 999999999,
                                1e9, 0.1,  0.3,  2.675, 1e-7, 5e-324, DBL_MAX, -1e300,    0.001};
  for (int i = 0; i < random_samples(); ++i) {
    const auto digits = static_cast<double>(random() % 10'000'000'000ULL >> (i % 30));
    const double value = digits / std::pow(10.0, static_cast<int>(random() % 16) - 3);
    values.push_back(i % 2 == 0 ? value : -value);
    if (i % 16 == 0) values.push_back(std::nextafter(value, 0.0));
    if (i % 16 == 1) values.push_back(from_bits(random()));
  }
  for (int k = -12; k <= 12; ++k) {
    for (double m : {1.0, 1.2, 9.99999, 5.0}) values.push_back(m * std::pow(10.0, k));
  }
  int failures = 0;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    std::string text = "x";
    append_shortest(text, value);
    if (text != "x" + via_to_chars(value) && ++failures <= 10) {
      ADD_FAILURE() << via_to_chars(value) << " written as " << text.substr(1);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(AppendInt, MatchesPrintfD) {
  std::vector<long> values = {0,      1,      -1,      9,       10,       -10,     99999,
                              100000, -99999, INT_MAX, INT_MIN, LONG_MAX, LONG_MIN};
  std::mt19937_64 random(5);
  for (int i = 0; i < 1000; ++i) values.push_back(static_cast<int>(random()) >> (i % 31));
  for (long value : values) {
    for (int width : {0, 1, 5, 7, 8}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*ld", width, value);
      std::string actual = "x";
      append_int(actual, value, width);
      EXPECT_EQ(actual, std::string("x") + expected) << value << " width " << width;
    }
  }
}

// Each kind of part in its own form; a char is a character and a float a "%g" number, not
// whole numbers.
TEST(AppendParts, EachPartInItsForm) {
  std::string text = ">";
  const std::string name = "dend";
  append_parts(text, "    ", name, '[', std::size_t{7}, "] = ", 2.5, ' ', -4L, ' ', 0.1f, ' ', 1e-7,
               ' ', short{-3}, ' ', 'x', "\n");
  EXPECT_EQ(text, ">    dend[7] = 2.5 -4 0.1 1e-07 -3 x\n");
}

}  // namespace
}  // namespace arborix

namespace arborix {
namespace {

// The value a reader gets back from the written text, for every exponent and precision, also
// at the rounding boundaries where one step of a double moves the text.
TEST(AsWrittenG, IsWhatTheTextOfPrintfReadsBackAs) {
  std::mt19937_64 random(23);
  int failures = 0;
  const int samples = random_samples() / 8;
  for (int i = 0; i < samples; ++i) {
    double value = of_any_exponent(random, i);
    if (i % 3 == 0)
      value =
          static_cast<double>(static_cast<std::int64_t>(random() % 2'000'001) - 1'000'000) / 1000;
    const int precision = i % 4 == 0 ? 1 + static_cast<int>(random() % 17) : 5;
    const double want =
        std::strtod(via_printf("%." + std::to_string(precision) + "g", value).c_str(), nullptr);
    const double got = as_written_g(value, precision);
    if (std::memcmp(&want, &got, sizeof got) != 0 && ++failures <= 10) {
      ADD_FAILURE() << via_printf("%.17g", value) << " at precision " << precision << ": "
                    << via_printf("%.17g", got) << ", not " << via_printf("%.17g", want);
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(as_written_g(0.0, 5), 0.0);
  EXPECT_EQ(as_written_g(123456.0, 5), 123460.0);
  EXPECT_EQ(as_written_g(-0.000123456, 5), -0.00012346);
}

}  // namespace
}  // namespace arborix
