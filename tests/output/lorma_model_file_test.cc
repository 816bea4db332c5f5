#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "output/model_file.h"
#include "support/test_support.h"
#include "translate/branches.h"
#include "translate/translate.h"

namespace arborix {
namespace {

const std::string kData = std::string(ARBORIX_TEST_DATA) + "/lorma/";

// Converts the branched fixture the way a run does, with the output syntax, accuracy and
// interval bound that the command line cannot choose yet.
std::string convert(OutputSyntax output_syntax, Accuracy accuracy) {
  Options options;
  options.output_syntax = output_syntax;
  options.accuracy = accuracy;
  options.max_seg_length = 10;
  const testing::Converted c =
      testing::convert(testing::read_file(kData + "branched.qmx"), options, "branched.qmx");
  EXPECT_EQ(c.loaded.errors, "");
  int status = -1;
  const std::string file = testing::capture_stream(
      [&](std::FILE* out) { status = write_model(out, c.morphology(), c.model, options); });
  EXPECT_EQ(status, 0);
  return file;
}

TEST(LormaModelFile, BranchedCellAsLorma) {
  EXPECT_EQ(convert(OutputSyntax::lorma, Accuracy::branch_points),
            testing::read_file(kData + "branched.lorma"));
}

TEST(LormaModelFile, BranchedCellAsMulti) {
  EXPECT_EQ(convert(OutputSyntax::multi, Accuracy::entire_branch),
            testing::read_file(kData + "branched.multi"));
}

}  // namespace
}  // namespace arborix
