/*
 * Checks that the string helpers replace or extend a std::string and return 0, and that a failed
 * allocation is reported on stderr and, when a table cannot grow, ends the run through a RunError.
 */
#include "util/dynstring.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/alloc.h"

namespace arborix {
namespace {

TEST(DynString, SaveAndAppend) {
  std::string text = "old";
  EXPECT_EQ(strsave(text, ""), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(stradd(text, "abc"), 0);
  EXPECT_EQ(text, "abc");
}

TEST(DynString, BoundedSaveAndAppendKeepAtMostNCharacters) {
  struct Case {
    std::string_view text;
    int n;
    std::string_view saved;
  };
  // A bound past the end keeps the whole text; zero and negative bounds keep nothing.
  for (const Case c : {Case{"abcdef", 3, "abc"}, Case{"abcdef", 10, "abcdef"},
                       Case{"abcdef", 0, ""}, Case{"abcdef", -2, ""}}) {
    std::string text = "x";
    EXPECT_EQ(strnsave(text, c.text, c.n), 0);
    EXPECT_EQ(text, c.saved) << c.text << " " << c.n;
    // The bound counts the characters taken from the argument, not the length of the result: with
    // n = 3, "abc" grows to "abcabc".
    EXPECT_EQ(strnadd(text, c.text, c.n), 0);
    EXPECT_EQ(text, std::string(c.saved) + std::string(c.saved));
  }
}

TEST(AllocationReport, NamesOperationAndPurpose) {
  EXPECT_EQ(
      testing::capture_stderr([] { report_allocation_failure("reallocate", "branch stack"); }),
      "reallocate: can't allocate memory for branch stack\n");
  // An empty purpose drops the word "for" as well.
  EXPECT_EQ(testing::capture_stderr([] { report_allocation_failure("allocate_array", ""); }),
            "allocate_array: can't allocate memory\n");
}

TEST(AllocationReport, FailedGrowthOfATableIsReportedAndEndsTheRun) {
  struct RefusingTable {
    std::size_t capacity() const { return 4; }
    void push_back(int) { throw std::bad_alloc(); }
    int& back() { return value; }
    int value{};
  } table;
  // Starts at 0, so the final check fails if no RunError arrives.
  int status = 0;
  const std::string printed = testing::capture_stderr([&] {
    try {
      append_or_end(table, 1, "dx interval list");
    } catch (const RunError& end) {
      status = end.status;
    }
  });
  EXPECT_EQ(printed, "reallocate: can't allocate memory for dx interval list\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace arborix
