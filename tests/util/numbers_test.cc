/*
 * Checks the number readers against the C library's strtod and strtol, both for the value and for
 * the count of characters consumed. Texts from a fixed list or a seeded generator go to
 * expect_double_like_strtod or expect_int_like_strtol, which read each one with several followers
 * behind the view and compare with a reference result from c_strtod or c_strtol. The failures
 * counter that a test hands to these helpers is shared by its texts, limits the messages and must
 * be 0 at the end. Tables with fixed results cover typical fields, the rule for what may follow a
 * number, and errno.
 */
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace arborix {
namespace {

// Copies the bytes with memcpy, because reading a double through a pointer to an integer type
// would be undefined behaviour.
std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The same double to the last bit; NaNs only by their sign, as the payload that strtod reads
// from "nan(chars)" means nothing to a reader that rejects every NaN.
bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  // Comparing bits tells -0.0 from 0.0, which == calls equal, so a lost minus sign shows up.
  return bits_of(a) == bits_of(b);
}

// The count runs from the start of the text, so it includes leading blanks; it is 0 when the text
// holds no number.
struct CResult {
  double value;
  std::size_t consumed;
};

// strtod of the text with hexadecimal left out: a leading "0x" reads as the 0 alone, because
// the x can continue no decimal number.
CResult c_strtod(const std::string& text) {
  std::string decimal = text;
  // These are the white-space characters that strtod skips, so pos lands where strtod starts. It
  // is npos for an empty or all-blank text, hence the test before each use.
  std::size_t pos = decimal.find_first_not_of(" \t\n\v\f\r");
  if (pos != std::string::npos && (decimal[pos] == '+' || decimal[pos] == '-')) ++pos;
  if (pos != std::string::npos && pos + 1 < decimal.size() && decimal[pos] == '0' &&
      (decimal[pos + 1] == 'x' || decimal[pos + 1] == 'X')) {
    // Replacing the x instead of cutting the text keeps every offset valid. "-0x1.8p1" becomes
    // "-0;1.8p1", which strtod reads as -0 after 2 characters. "00x1" needs no change: strtod
    // reads "00" and stops at the x by itself.
    decimal[pos + 1] = ';';
  }
  char* end = nullptr;
  const double value = std::strtod(decimal.c_str(), &end);
  // Without a number strtod sets end to the start of the text, blanks included, so "   " gives 0
  // after 0 characters.
  return {value, static_cast<std::size_t>(end - decimal.c_str())};
}

struct CIntResult {
  int value;
  std::size_t consumed;
};

// The reference for read_int. A value outside long is already limited by strtol, and one outside
// int is limited here; the digits are consumed all the same, so "3000000000" gives INT_MAX after
// 10 characters.
CIntResult c_strtol(const std::string& text) {
  char* end = nullptr;
  // Base 10 makes "0x10" read as 0 after one character; base 0 would take it as hexadecimal.
  const long value = std::strtol(text.c_str(), &end, 10);
  const int clamped = value > INT_MAX   ? INT_MAX
                      : value < INT_MIN ? INT_MIN
                                        : static_cast<int>(value);
  return {clamped, static_cast<std::size_t>(end - text.c_str())};
}

// What comes right after the view in memory: every one of these would change the number if it
// were read.
const char* const kFollowers[] = {"", "7", "e5", "p3", ".5", "x1f", "(1)", "inity"};

// The text as a view at the start of a larger buffer, then as a view of an allocation of its own
// size, so that a sanitized build also catches a read past the end.
void expect_double_like_strtod(const std::string& text, int& failures) {
  const CResult expected = c_strtod(text);
  for (const char* follower : kFollowers) {
    // For "1e" and the follower "7" the buffer holds "1e7", but the view ends after the e, so the
    // right answer stays 1 after one character.
    const std::string buffer = text + follower;
    std::size_t consumed = 99;
    const double value = read_double(std::string_view(buffer).substr(0, text.size()), consumed);
    // The && counts a mismatch only when there is one. Mismatches after the twentieth are still
    // counted but no longer printed, which keeps the output readable when a whole class of texts
    // goes wrong.
    if ((!same_double(value, expected.value) || consumed != expected.consumed) &&
        ++failures <= 20) {
      ADD_FAILURE() << "\"" << text << "\" followed by \"" << follower << "\": strtod "
                    << expected.value << " after " << expected.consumed << ", read_double " << value
                    << " after " << consumed;
    }
  }
  // The vector holds no terminating zero, unlike a string. For an empty text data() may be null,
  // so this also tries a view of length 0 with such a pointer.
  const std::vector<char> exact(text.begin(), text.end());
  EXPECT_TRUE(
      same_double(read_double(std::string_view(exact.data(), exact.size())), expected.value))
      << text;
}

// The same scheme for whole numbers: "12" followed by "7" must stay 12 after two characters, not
// become 127.
void expect_int_like_strtol(const std::string& text, int& failures) {
  const CIntResult expected = c_strtol(text);
  for (const char* follower : kFollowers) {
    const std::string buffer = text + follower;
    std::size_t consumed = 99;
    const int value = read_int(std::string_view(buffer).substr(0, text.size()), consumed);
    if ((value != expected.value || consumed != expected.consumed) && ++failures <= 20) {
      ADD_FAILURE() << "\"" << text << "\" followed by \"" << follower << "\": strtol "
                    << expected.value << " after " << expected.consumed << ", read_int " << value
                    << " after " << consumed;
    }
  }
  const std::vector<char> exact(text.begin(), text.end());
  EXPECT_EQ(read_int(std::string_view(exact.data(), exact.size())), expected.value) << text;
}

// Both the double and the int test read this whole list, so a text meant for one is a case for the
// other too: "1E5" is 100000 for read_double but 1 after one character for read_int.
std::vector<std::string> tricky_texts() {
  // clang-format off
  std::vector<std::string> texts = {
      "", "   ", "12.5", "  12.5abc", "\t\n 7", "\v\f\r-8", "abc", "e5", "1,5", "12 34",
      "+3", "-3", "+-3", "-+3", "- 3", "-", "+", "0", "-0", "+0", "-0.0e10", "00012", "007.5",
      ".", "-.", ".5", "-.5e-3", "5.", "5.e2", "0.", "1..2", "0.1",
      "1e", "1e+", "1e-", "1E5", "1e+05", "1.5e3x", "1e5e5",
      "1e999", "-1e999", "1e-400", "-1e-400", "1e0000000000000000000000005",
      "1e-99999999999999999999", "4.9e-324", "2.4703282292062327e-324",
      "2.4703282292062328e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
      "1.7976931348623158e308", "1.7976931348623159e308", "9007199254740993",
      "9007199254740993.0000000000000000000000000001",
      "0x1p3", "0X10", "-0x1.8p1", "0x", "0xg", "0x.p1", "0x.8", "0x1p", "0x1p-1074",
      "0x1P+1024", "00x1",
      "inf", "-Infinity", "INFINITY", "infinit", "in", "+inf",
      "nan", "-nan", "NaN", "nan(123)", "nan(0x7ff)", "nan(", "nan(1 2)", "nan()", "nan(abc_9)",
      "na",
      "123456789012345678901234567890", "2147483647", "2147483648", "-2147483648",
      "-2147483649", "99999999999999999999999", "-99999999999999999999999",
      // around the 19 digits that one 64-bit sum holds, with and without leading zeros
      "0.0000000000000000001", "0.00000000000000000001", "0000000000000000000012.5",
      "18446744073709551616", "18446744073709551617.5", "9999999999999999999", "9007199254740993",
      "9007199254740992.5", "900719925474099.35"};
  // clang-format on
  texts.push_back(std::string(400, '9'));
  // The first 1 stands at the 401st decimal place, so the value is 1e-401 times 1e400, or 0.1.
  // Judging the range by the digits alone would give 0, by the exponent alone infinity.
  texts.push_back("0." + std::string(400, '0') + "1e400");
  // 1e400 written out: an overflow to infinity with no exponent in the text.
  texts.push_back("1" + std::string(400, '0'));
  // The exact value of the double nearest to 0.1, then a text that lies just below it. Both must
  // round to that double although they have far more digits than 64 bits hold.
  texts.push_back("0.1000000000000000055511151231257827021181583404541015625");
  texts.push_back("0.1000000000000000055511151231257827021181583404541015624" +
                  std::string(300, '9'));
  // The blanks count as consumed, so the expected count here is 1004.
  texts.push_back(std::string(1000, ' ') + "3.25");
  texts.push_back(std::string(70, '1') + "x");
  return texts;
}

TEST(ReadDouble, TrickyTextsMatchStrtod) {
  int failures = 0;
  for (const std::string& text : tricky_texts()) expect_double_like_strtod(text, failures);
  EXPECT_EQ(failures, 0);
}

TEST(ReadInt, TrickyTextsMatchClampedStrtol) {
  int failures = 0;
  for (const std::string& text : tricky_texts()) expect_int_like_strtol(text, failures);
  EXPECT_EQ(failures, 0);
}

// These results are written out by hand, so they don't depend on how c_strtod rewrites hexadecimal
// texts. An incomplete exponent is given back: "1e+" is 1 after one character.
TEST(ReadDouble, ResultsAndCountsOfTypicalFields) {
  const struct {
    const char* text;
    double value;
    std::size_t consumed;
  } cases[] = {
      {"  12.5abc", 12.5, 6}, {"+3", 3, 2},      {"-", 0, 0},      {"1e", 1, 1},
      {"1e+", 1, 1},          {"0X10", 0, 1},    {"0x", 0, 1},     {"\t\n 7", 7, 4},
      {"1.5e3x", 1500, 5},    {"00012", 12, 5},  {"   ", 0, 0},    {"-1e999", -HUGE_VAL, 6},
      {"0x5", 0, 1},          {"-0x1p3", 0, 2},  {"1.2x", 1.2, 3}, {"-0,95", 0, 2},
      {"abc", 0, 0},          {" +.5e1 ", 5, 6}, {"+-3", 0, 0},    {"INFINITY", HUGE_VAL, 8},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a call that left the count unset would fail.
    std::size_t consumed = 99;
    EXPECT_EQ(read_double(c.text, consumed), c.value) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
  // The table compares with ==, for which -0.0 equals 0.0, so the signs are checked apart. A lone
  // "-" is no number and gives a plain 0, while "-0x5" and "-0,95" end after "-0" and keep its
  // minus.
  EXPECT_TRUE(std::signbit(read_double("-0")));
  EXPECT_FALSE(std::signbit(read_double("-")));
  EXPECT_TRUE(std::signbit(read_double("-0x5")));
  EXPECT_TRUE(std::signbit(read_double("-0,95")));
}

// The count alone does not decide: "   " and "  abc" both consume 0 characters, yet the blank
// field ends properly and the other does not. Only what directly follows the number matters, so
// "3.25 x" passes while "1.2x" and "1.5\r" do not.
TEST(FieldEndsAfterNumber, OnlyABlankATabOrTheEndMayFollow) {
  const struct {
    const char* text;
    bool ends;
  } cases[] = {
      {"12.5", true},   {"  12.5   3.0", true}, {"-7\t8", true},  {"1e5", true},
      {"1e", false},    {"1.2x", false},        {"-0,95", false}, {"0x5", false},
      {"abc", false},   {"  abc", false},       {"", true},       {"   ", true},
      {" \t ", true},   {"1.5\r", false},       {"7;", false},    {"inf", true},
      {"nan(1)", true}, {"infinit", false},     {"+", false},     {"- 3", false},
      {"3.25 x", true}, {".", false},           {"5.", true},     {"1e+", false},
  };
  for (const auto& c : cases) {
    std::size_t consumed = 99;
    read_double(c.text, consumed);
    EXPECT_EQ(field_ends_after_number(c.text, consumed), c.ends) << '"' << c.text << '"';
  }
  // The same rule for whole numbers.
  for (const auto& [text, ends] : {std::pair{"42 ", true},
                                   {"42", true},
                                   {"4.2", false},
                                   {"0x1", false},
                                   {"  ", true},
                                   {"x", false}}) {
    std::size_t consumed = 99;
    read_int(text, consumed);
    EXPECT_EQ(field_ends_after_number(text, consumed), ends) << '"' << text << '"';
  }
}

TEST(ReadDouble, LeavesErrnoAlone) {
  // Cleared first because strtod sets errno to ERANGE on overflow, and earlier tests in the same
  // process may have left that behind.
  errno = 0;
  EXPECT_EQ(read_double("1e999"), HUGE_VAL);
  EXPECT_EQ(read_double("1e-400"), 0.0);
  EXPECT_EQ(errno, 0);
}

// Leading zeros count as consumed but not towards an overflow: 14 zeros and 2147483647 give
// INT_MAX exactly after 24 characters, and 25 zeros and 12 give 12 after 27. A fraction is left
// unread, not rounded, so "12.9" is 12 after 2.
TEST(ReadInt, ResultsAndCountsOfTypicalFields) {
  const struct {
    const char* text;
    int value;
    std::size_t consumed;
  } cases[] = {
      {" 42 ", 42, 3},
      {"-7x", -7, 2},
      {"+", 0, 0},
      {"", 0, 0},
      {"12.9", 12, 2},
      {"3000000000", INT_MAX, 10},
      {"-3000000000", INT_MIN, 11},
      {"-2147483648", INT_MIN, 11},
      {"0x10", 0, 1},
      {"000000000000002147483647", INT_MAX, 24},
      {"-0000000000000002147483648", INT_MIN, 26},
      {"000000000000000000000000012", 12, 27},
      {"-000000000000000000000000000", 0, 28},
  };
  for (const auto& c : cases) {
    std::size_t consumed = 99;
    EXPECT_EQ(read_int(c.text, consumed), c.value) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

// Numbers as writers print them, with random signs, exponents and digit counts.
std::string random_decimal(std::mt19937_64& random) {
  std::string text(random() % 3, ' ');
  const char* const signs[] = {"", "", "-", "+"};
  text += signs[random() % 4];
  const auto digits = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  };
  // No digits at all is a possible draw here and after the point, so "5.", ".5" and a lone "." or
  // sign come up as well.
  digits(random() % 12);
  if (random() % 4 != 0) {
    text += '.';
    // One fraction in eight may run to 39 digits, the others to 7.
    digits(random() % (random() % 8 == 0 ? 40 : 8));
  }
  if (random() % 3 == 0) {
    text += "eE"[random() % 2];
    text += signs[random() % 4];
    // Three digits reach exponents past both ends of the double range; no digits leave a bare "e"
    // or "e-", which must not be consumed.
    digits(random() % 4);
  }
  return text;
}

// Any mix of the characters that take part in numbers.
std::string random_garble(std::mt19937_64& random) {
  static const char alphabet[] = "0123456789.eE+-xXpPinfatyINFATY() \t";
  std::string text;
  for (std::size_t length = random() % 12; length > 0; --length) {
    // The - 1 leaves out the terminating zero of the array, which strtod and strtol would take as
    // the end of the text.
    text += alphabet[random() % (sizeof alphabet - 1)];
  }
  return text;
}

TEST(ReadNumbers, RandomTextsMatchTheCLibrary) {
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> coordinate(-5000.0, 5000.0);
  int failures = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::string decimal = random_decimal(random);
    expect_double_like_strtod(decimal, failures);
    expect_int_like_strtol(decimal, failures);
    const std::string garble = random_garble(random);
    expect_double_like_strtod(garble, failures);
    expect_int_like_strtol(garble, failures);
    char printed[64];
    // The precision runs from 1 to 17 significant digits, 17 being enough to tell any two doubles
    // apart. Low precisions also give exponent forms, such as 5e+03 for 4987.
    std::snprintf(printed, sizeof printed, "%.*g", static_cast<int>(1 + i % 17),
                  coordinate(random));
    expect_double_like_strtod(printed, failures);
  }
  EXPECT_EQ(failures, 0);
}

std::string random_digits(std::mt19937_64& random, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// Long mantissas whose digits go past what a double holds, with exponents across the whole
// range and beyond it, where the rounding needs every digit.
TEST(ReadDouble, LongMantissasAndExtremeExponentsMatchStrtod) {
  std::mt19937_64 random(23);
  int failures = 0;
  for (int i = 0; i < 100'000; ++i) {
    // One mantissa in ten has up to 120 digits, the others up to 25, so many pass the 19 digits
    // that fit a 64-bit sum.
    const std::size_t length = 1 + random() % (i % 10 == 0 ? 120 : 25);
    std::string mantissa = random_digits(random, length);
    const std::size_t point = random() % (length + 1);
    // A point drawn at 0 gives ".123"; one drawn at the full length is left out, which gives a
    // whole number.
    if (point < length) mantissa.insert(point, ".");
    int exponent = static_cast<int>(random() % 700) - 350;
    // Every fourth text is moved to the ends of the range: exponents 290 to 329 around the
    // overflow near 1.8e308, and -340 to -301 around the subnormals, whose smallest is about
    // 4.9e-324.
    if (i % 4 == 0) exponent = (i % 8 == 0 ? 290 : -340) + static_cast<int>(random() % 40);
    expect_double_like_strtod(mantissa + "e" + std::to_string(exponent), failures);
  }
  EXPECT_EQ(failures, 0);
}

// The exact decimal value halfway between two neighbouring doubles, and the same cut short or
// continued by one digit: the decision between the two neighbours rests on the last digit.
// The halfway point needs 54 bits, which the x86 long double holds exactly.
TEST(ReadDouble, HalfwayCasesMatchStrtod) {
  // Where long double is no wider than double, the halfway point would itself be rounded to one of
  // the two neighbours.
  if (std::numeric_limits<long double>::digits < 54) GTEST_SKIP() << "long double too short";
  std::mt19937_64 random(29);
  int failures = 0;
  for (int i = 0; i < 6'000; ++i) {
    double value;
    do {
      std::uint64_t bits = random();
      // Sets the exponent field to 900 to 1149, which with the bias of 1023 means powers from
      // 2^-123 to 2^126. The shift binds tighter than the |, so the number is moved into place
      // first.
      if (i % 3 == 0) bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (900 + random() % 250) << 52;
      if (i % 3 == 1) bits &= ~(std::uint64_t{0x7fe} << 52);  // subnormals and the smallest
      std::memcpy(&value, &bits, sizeof value);
      value = std::fabs(value);
    } while (!std::isfinite(value) || value == std::numeric_limits<double>::max());
    const long double halfway =
        (static_cast<long double>(value) + std::nextafter(value, HUGE_VAL)) / 2;
    char text[1200];
    // The halfway points are multiples of 2^-1075 and so have at most 1075 decimal places; 1100
    // digits after the point therefore print them in full, and the buffer has room left for the
    // exponent.
    std::snprintf(text, sizeof text, "%.1100Le", halfway);
    std::string exact = text;
    const std::size_t mark = exact.find('e');
    const std::string digits = exact.substr(0, mark);
    const std::string exponent = exact.substr(mark);
    const std::size_t last = digits.find_last_not_of('0');
    const std::string shortest = digits.substr(0, last + 1);
    expect_double_like_strtod(shortest + exponent, failures);
    expect_double_like_strtod(shortest + "1" + exponent, failures);
    // Digits ending in 25 become 249999, just below the tie, and must round down to value; the
    // exact tie goes to the neighbour whose last bit is 0.
    std::string below = shortest;
    below.back() = static_cast<char>(below.back() - 1);
    expect_double_like_strtod(below + "9999" + exponent, failures);
  }
  EXPECT_EQ(failures, 0);
}

// Short fields as digitizers write them, in every placement of the point.
TEST(ReadDouble, ShortFieldsMatchStrtod) {
  std::mt19937_64 random(31);
  int failures = 0;
  for (int i = 0; i < 300'000; ++i) {
    const std::size_t length = 1 + random() % 19;
    std::string text = random_digits(random, length);
    text.insert(random() % (length + 1), ".");
    if (text == ".") continue;
    if (random() % 2 == 0) text.insert(0, "-");
    expect_double_like_strtod(text, failures);
    // The guarded form that the readers run on their lines, the line end behind the field:
    // the whole field, and the value strtod gives it, or nothing.
    const std::string line = text + "\n";
    // read_plain_decimal is given the digits only, so the minus is skipped here and the result is
    // compared with the absolute value.
    const char* const digits = line.data() + (text[0] == '-' ? 1 : 0);
    double magnitude = -1.0;
    if (const char* stop = read_plain_decimal<true>(digits, nullptr, magnitude)) {
      const double expected = std::fabs(std::strtod(text.c_str(), nullptr));
      // For "-12.5" the stop must be 5 characters into the line, right at the line end.
      if (stop != line.data() + text.size() || bits_of(magnitude) != bits_of(expected)) {
        ADD_FAILURE() << text;
        ++failures;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace arborix
