#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "output/header.h"
#include "support/test_support.h"
#include "translate/branches.h"
#include "translate/translate.h"

namespace arborix {
namespace {

const std::string kData = std::string(ARBORIX_TEST_DATA) + "/lorma/";

// Converts the branched fixture the way a run does, with the output syntax, accuracy and
// interval bound that the command line cannot choose yet.
std::string convert(int output_syntax, int accuracy) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  Neuron neuron;
  preset_neuron(neuron);
  std::string errors;
  EXPECT_EQ(
      testing::load(neuron, testing::read_file(kData + "branched.qmx"), &errors, "branched.qmx"),
      0);
  EXPECT_EQ(errors, "");
  neuron.output_syntax = output_syntax;
  neuron.accuracy = accuracy;
  neuron.max_seg_length = 10;
  LormaLists lists;
  Neurites neurites;
  translate(neuron, lists, neurites);
  int status = -1;
  const std::string file = testing::capture_stream(
      [&](std::FILE* out) { status = write_model(out, neuron, lists, neurites); });
  EXPECT_EQ(status, 0);
  return file;
}

TEST(LormaModelFile, BranchedCellAsLorma) {
  EXPECT_EQ(convert(kLorma, kBetweenBranchPoints), testing::read_file(kData + "branched.lorma"));
}

TEST(LormaModelFile, BranchedCellAsMulti) {
  EXPECT_EQ(convert(kMulti, kWholePath), testing::read_file(kData + "branched.multi"));
}

}  // namespace
}  // namespace arborix
