#include "driver/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

CommandLine parse(std::vector<const char*> words) {
  words.insert(words.begin(), "arborix");
  return parse_options(static_cast<int>(words.size()), words.data());
}

TEST(Options, ValuesReachTheirSettings) {
  const CommandLine line =
      parse({"--syntax=multi", "--accuracy", "2", "--segments=40", "--max-length", "12.5",
             "--diam-factor=3", "--ra=150", "--average-z", "--label=cell 7", "--verify", "--graph",
             "--draw=output", "--quiet", "in.qmx", "out.lorma"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.output_syntax, 2);
  EXPECT_EQ(line.accuracy, 2);
  EXPECT_EQ(line.n_requested, 40);
  EXPECT_EQ(line.max_seg_length, 12.5);
  EXPECT_EQ(line.max_seg_diam_factor, 3.0);
  EXPECT_EQ(line.ra, 150.0);
  EXPECT_EQ(line.label, "cell 7");
  EXPECT_TRUE(line.average_z);
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(line.flags.verify, 1);
  EXPECT_EQ(line.flags.to_graph, 1);
  EXPECT_EQ(line.flags.to_fig, 0);
  EXPECT_EQ(line.flags.draw_output, 1);
  EXPECT_EQ(line.flags.draw_input, 0);
  ASSERT_EQ(line.words.size(), 3u);
  EXPECT_STREQ(line.words[1], "in.qmx");

  Neuron neuron;
  preset_neuron(neuron);
  apply_options(line, neuron);
  EXPECT_EQ(neuron.ra, 150.0);
  EXPECT_EQ(neuron.n_requested, 40);
  EXPECT_EQ(neuron.max_seg_length, 12.5);
  EXPECT_EQ(neuron.max_seg_diam_factor, 3.0);
  EXPECT_EQ(neuron.accuracy, 2);
  EXPECT_EQ(neuron.average_z, 1);
  EXPECT_EQ(neuron.label, "cell 7");
  EXPECT_TRUE(neuron.quiet);
}

TEST(Options, NoOptionLeavesThePresets) {
  const CommandLine line = parse({"in.qmx"});
  Neuron neuron;
  preset_neuron(neuron);
  apply_options(line, neuron);
  EXPECT_EQ(line.output_syntax, 1);
  EXPECT_EQ(neuron.ra, 75.0);
  EXPECT_EQ(neuron.accuracy, 1);
  EXPECT_EQ(neuron.n_requested, 1);
  EXPECT_EQ(neuron.max_seg_length, 0.0);
  EXPECT_EQ(neuron.label, "");
  EXPECT_FALSE(neuron.quiet);
}

TEST(Options, PositionalWordsKeepTheirOrderAroundOptions) {
  const CommandLine line = parse({"-", "--verify", "--", "--odd name", "-x"});
  ASSERT_EQ(line.error, "");
  ASSERT_EQ(line.words.size(), 4u);
  EXPECT_STREQ(line.words[1], "-");
  EXPECT_STREQ(line.words[2], "--odd name");
  EXPECT_STREQ(line.words[3], "-x");
}

TEST(Options, BadValuesAreNamed) {
  struct Case {
    std::vector<const char*> words;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--accuracy=3", "--syntax=lorma"},
       "invalid value '3' for option '--accuracy' (expected 0, 1 or 2)"},
      {{"--segments=100000001"},
       "invalid value '100000001' for option '--segments' (expected a whole number from 1 to "
       "100000000)"},
      {{"--segments=2.5"},
       "invalid value '2.5' for option '--segments' (expected a whole number from 1 to "
       "100000000)"},
      {{"--max-length=1e999"},
       "invalid value '1e999' for option '--max-length' (expected a positive number of um)"},
      {{"--diam-factor=nan"},
       "invalid value 'nan' for option '--diam-factor' (expected a positive number)"},
      {{"--ra="}, "invalid value '' for option '--ra' (expected a positive number of ohm cm)"},
      {{"--ra=0"}, "invalid value '0' for option '--ra' (expected a positive number of ohm cm)"},
      {{"--max-length=3um"},
       "invalid value '3um' for option '--max-length' (expected a positive number of um)"},
      {{"--accuracy=1"}, "option '--accuracy' applies only to lorma and multi output"},
      {{"--quiet=no"}, "option '--quiet' takes no value"},
      {{"--label"}, "option '--label' needs a value"},
      {{"--"}, ""},
      {{"--x", "--y"}, "unknown option '--x'"},  // the first bad one is named
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.words).error, c.error) << c.words[0];
  }
}

TEST(Options, HelpAndManualPageShowEveryOption) {
  const std::string help = testing::capture_stream(write_help);
  const std::string manual = testing::read_file(ARBORIX_SOURCE_DIR "/arborix.1");
  ASSERT_FALSE(manual.empty());
  for (const char* name :
       {"syntax", "accuracy", "segments", "max-length", "diam-factor", "ra", "average-z", "label",
        "verify", "graph", "fig", "draw", "quiet", "help", "version"}) {
    EXPECT_NE(help.find(std::string("--") + name), std::string::npos) << name;
    EXPECT_NE(manual.find(std::string("\\fB\\-\\-") + name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace arborix
