/*
 * Checks how NumberFields reads a number from a column of a legacy line and what it warns when the
 * field holds more than a number. One NumberFields object serves a whole input: read gives a value
 * in every case here and counts the bad fields, and finish adds the total. The warnings are
 * collected through the ReadContext instead of being printed, so their exact text can be compared.
 */
#include "readers/reader_support.h"

#include <gtest/gtest.h>

#include <string>

namespace arborix {
namespace {

struct Reading {
  double value{};
  std::string warnings;
};

// The field at column 5 of "abc <text>", read as the legacy readers read it, in line 7.
Reading read_field(std::string_view text) {
  CollectedWarnings warnings;
  const ReadContext context{"cell.qmx", false, nullptr, &warnings, std::nullopt};
  NumberFields fields(context);
  // "abc " fills columns 1 to 4, counted from 1, so the text begins at column 5.
  const std::string line = "abc " + std::string(text);
  Reading r;
  r.value = fields.read(line, 5, "x", 7);
  // The total is written by finish, so the warnings are taken after it.
  fields.finish();
  r.warnings = warnings.text();
  for (const auto& e : warnings.entries) EXPECT_EQ(e.kind, WarningKind::input);
  return r;
}

TEST(NumberFields, AFieldThatEndsWithItsNumberIsRead) {
  struct Case {
    const char* text;
    double value;
  };
  // Blanks and tabs end a field, and those in front are skipped. A missing or blank field is 0
  // without a warning, even where the line ends before the column.
  for (const Case& c : {Case{"12.5", 12.5}, Case{"  -12.5   3  NE", -12.5}, Case{"1e2\t4", 100},
                        Case{".5", 0.5}, Case{"+3.", 3}, Case{"", 0}, Case{"     ", 0}}) {
    const Reading r = read_field(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.warnings, "") << c.text;
  }
}

// The number is what can be read before the first character that cannot continue it.
TEST(NumberFields, TextBeyondTheNumberWarnsWithTheValueUsed) {
  struct Case {
    const char* text;
    double value;
    const char* shown;
  };
  // A comma is no decimal point, so "-0,95" stops at -0. "1e" has no exponent digits and gives 1,
  // and a vertical tab does not end a field as a blank does.
  for (const Case& c : {Case{"-0,95  2", -0.0, "\"-0,95\" in line 7 is not a decimal number; -0"},
                        Case{"abc", 0, "\"abc\" in line 7 is not a decimal number; 0"},
                        Case{"  1.2x  4", 1.2, "\"1.2x\" in line 7 is not a decimal number; 1.2"},
                        Case{"1e", 1, "\"1e\" in line 7 is not a decimal number; 1"},
                        Case{"-", 0, "\"-\" in line 7 is not a decimal number; 0"},
                        Case{"5\v", 5, "\"5\v\" in line 7 is not a decimal number; 5"}}) {
    const Reading r = read_field(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.warnings,
              "arborix: WARNING: cell.qmx: x field " + std::string(c.shown) + " is used\n");
  }
  // -0.0 equals 0 in the comparison above, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(read_field("-0,95").value));
}

TEST(NumberFields, ALongFieldIsShownCutShort) {
  // Forty characters are shown, 30 digits and 10 letters, but the value uses all the digits.
  const Reading r = read_field(std::string(30, '7') + std::string(30, 'x'));
  EXPECT_EQ(r.warnings, "arborix: WARNING: cell.qmx: x field \"" + std::string(30, '7') +
                            std::string(10, 'x') +
                            "...\" in line 7 is not a decimal number; 7.77778e+29 is used\n");
}

// Ten fields are listed; beyond them one line gives the total.
TEST(NumberFields, AtMostTenAreListedThenTheTotal) {
  // 10 is the last count without a total and 11 the first with one, giving 11 entries.
  for (const int bad : {10, 11, 25}) {
    CollectedWarnings warnings;
    const ReadContext context{"cell.d3d", false, nullptr, &warnings, std::nullopt};
    NumberFields fields(context);
    for (int line = 1; line <= bad; ++line) fields.read("mto 1,5", 4, "x", line);
    // A good field after the bad ones must not enter the total.
    fields.read("mto 2", 4, "x", bad + 1);
    fields.finish();
    const std::size_t listed = std::min(bad, NumberFields::kListed);
    ASSERT_EQ(warnings.entries.size(), listed + (bad > NumberFields::kListed ? 1 : 0)) << bad;
    EXPECT_EQ(warnings.entries.front().lines,
              "arborix: WARNING: cell.d3d: x field \"1,5\" in line 1 is not a decimal number; 1 "
              "is used\n");
    EXPECT_EQ(warnings.entries[listed - 1].lines,
              "arborix: WARNING: cell.d3d: x field \"1,5\" in line 10 is not a decimal number; 1 "
              "is used\n");
    if (bad > NumberFields::kListed) {
      EXPECT_EQ(warnings.entries.back().lines,
                "arborix: WARNING: cell.d3d: " + std::to_string(bad) +
                    " number fields in all are not decimal numbers, the first 10 listed above\n");
    }
  }
}

}  // namespace
}  // namespace arborix
