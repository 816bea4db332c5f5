#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/qmx_text.h"
#include "support/test_support.h"

namespace arborix {
namespace {

std::string qmx(int number, const char* type, double x, double d) {
  return testing::qmx_line(number, type, x, 0, 0, d);
}

// A failed read is no end of input: whatever was read before it, the run ends with the
// reader's message, the line that could not be read and the system's reason.
TEST(ReadError, EndsTheRunWhereverItHappens) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"before the header", "a note\n", "read_neuron: error reading cell at line 2\n"},
      {"QMX listing",
       " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n" +
           qmx(1, "MTO", 0, 2) + qmx(2, " NE", 10, 2),
       "read_neuron: error reading cell at line 4\n"},
      {"Douglas 3D point list",
       "3d\nmto        0.0          0.0        0.0        2.0\n"
       "ne        10.0          0.0        0.0        2.0\n",
       "read_douglas3d_neuron: error reading cell at line 4\n"},
      {"Douglas 2D segment list",
       "branchID br.ord. seglth segdiam term\n"
       "0                              0.002    0.001     som\n"
       "1                              0.001    0.0002    ne \n",
       "read_rd_neuron: error reading cell at line 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Loaded failed = testing::load_then_fail(c.text);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.errors, c.message + "cell: Input/output error\n");
    std::string errors;
    // The same text read to its end is a cell (but for the one without a header).
    Morphology whole;
    EXPECT_EQ(testing::load(whole, c.text, &errors), c.text.starts_with("a note") ? 1 : 0)
        << errors;
  }
}

}  // namespace
}  // namespace arborix
