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

// Control bytes never reach a terminal raw; text in any script does, as UTF-8 or Latin-1.
TEST(Printable, ControlBytesAreShownAsEscapes) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"cell.swc: line 3\n", "cell.swc: line 3\n"},  // the tab and the line end stay
      {"a\tb", "a\tb"},
      {"\x1b[2Jred\r\b\x07\x7f"s, "\\x1B[2Jred\\x0D\\x08\\x07\\x7F"},
      {"nul\0end"s, "nul\\x00end"},
      {"\xc2\x85next\xc2\x9f"s, "\\xC2\\x85next\\xC2\\x9F"},  // U+0085, U+009F
      {"\x85\x9f"s, "\\x85\\x9F"},                            // Latin-1 C1 controls
      {"µm é € 𝄞 \xc2\xa0"s, "µm é € 𝄞 \xc2\xa0"},            // € holds the byte 0x82
      {"caf\xe9 \xa0\xff"s, "caf\xe9 \xa0\xff"},              // Latin-1 letters stay
      {"\xe2\x82"s, "\xe2\\x82"},                             // a sequence cut short
      {"\xed\xa0\x80"s, "\xed\xa0\\x80"},                     // a surrogate's bytes are no UTF-8
      {"\xe0\x80\x80"s, "\xe0\\x80\\x80"},                    // nor an overlong form's
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
  const std::string printed = testing::capture_stream([](std::FILE* out) {
    PrintedWarnings(out).warn(WarningKind::input, "arborix: WARNING: n\x1b.swc: odd\n");
  });
  EXPECT_EQ(printed, "arborix: WARNING: n\\x1B.swc: odd\n");
}

}  // namespace
}  // namespace arborix
