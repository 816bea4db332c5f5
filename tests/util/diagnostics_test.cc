#include "util/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace arborix {
namespace {

// Under --strict a warning about the input is printed and then ends the run; a warning
// about the conversion itself never does.
TEST(PrintedWarnings, StrictMakesOnlyInputWarningsErrors) {
  const std::string input = "arborix: WARNING: cell: neurite 1 is still open\n";
  const std::string program = "arborix: WARNING: neurite 2 has zero length and is not written\n";
  testing::Failure failure;
  const std::string printed = testing::capture_stream([&](std::FILE* out) {
    PrintedWarnings strict(out, true);
    strict.warn(WarningKind::program, program);
    failure = testing::failure_of([&] { strict.warn(WarningKind::input, input); });
  });
  EXPECT_EQ(printed, program + input);
  EXPECT_EQ(failure.status, 1);
  EXPECT_EQ(failure.message, "arborix: --strict makes this warning about the input an error\n");

  const std::string lenient = testing::capture_stream([&](std::FILE* out) {
    PrintedWarnings warnings(out);
    EXPECT_EQ(testing::failure_of([&] { warnings.warn(WarningKind::input, input); }).status, 0);
  });
  EXPECT_EQ(lenient, input);
}

}  // namespace
}  // namespace arborix
