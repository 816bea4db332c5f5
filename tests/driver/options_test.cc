/*
 * Checks how a command line becomes settings: which values are taken, which are refused and in
 * what words, and what holds when nothing is given. parse runs parse_options on a list of words
 * and returns a CommandLine with the options, the positional words and an error, empty on success;
 * complete_options then turns the positional words into input and output names. The last test
 * looks for option names in the help text and the manual page.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

// Puts a program name in front, as argv has it, so positional words start at index 1 of the
// result's words. The list is taken by value, so the caller's own stays as it was.
CommandLine parse(std::vector<const char*> words) {
  words.insert(words.begin(), "arborix");
  return parse_options(static_cast<int>(words.size()), words.data());
}

TEST(Options, ValuesReachTheirSettings) {
  // Values come both after an equals sign and as the next word. --accuracy is accepted here
  // because the syntax is multi.
  const CommandLine line =
      parse({"--syntax=multi", "--accuracy", "2", "--segments=40", "--max-length", "12.5",
             "--diam-factor=3", "--ra=150", "--average-z", "--label=cell 7", "--verify", "--graph",
             "--draw=output", "--quiet", "in.qmx", "out.lorma"});
  ASSERT_EQ(line.error, "");
  const Options& o = line.options;
  EXPECT_EQ(o.output_syntax, OutputSyntax::multi);
  EXPECT_EQ(o.accuracy, Accuracy::points);
  EXPECT_TRUE(line.accuracy_given);
  EXPECT_EQ(o.n_requested, 40);
  EXPECT_EQ(o.max_seg_length, 12.5);
  EXPECT_EQ(o.max_seg_diam_factor, 3.0);
  EXPECT_EQ(o.ra, 150.0);
  EXPECT_EQ(o.label, "cell 7");
  EXPECT_TRUE(o.average_z);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.verify);
  EXPECT_TRUE(o.to_graph);
  EXPECT_FALSE(o.to_fig);
  EXPECT_TRUE(o.draw_output);
  EXPECT_FALSE(o.draw_input);
  ASSERT_EQ(line.words.size(), 3u);
  EXPECT_STREQ(line.words[1], "in.qmx");

  const Options completed = complete_options(line);
  EXPECT_EQ(completed.accuracy, Accuracy::points);
  EXPECT_EQ(completed.input_name, "in.qmx");
  EXPECT_EQ(completed.output_name, "out.lorma");
  EXPECT_FALSE(completed.output_is_stdout);
}

// A named report is still a report: plain --verify keeps the usual name.
TEST(Options, VerifyWithAFileNamesTheReport) {
  const Options named = parse({"--verify=reports/a.txt", "in.qmx"}).options;
  EXPECT_TRUE(named.verify);
  EXPECT_EQ(named.verify_name, "reports/a.txt");
  // in.qmx is not taken as the report's name, although it follows --verify directly.
  const Options plain = parse({"--verify", "in.qmx"}).options;
  EXPECT_TRUE(plain.verify);
  EXPECT_EQ(plain.verify_name, "verify.txt");
  EXPECT_FALSE(parse({"in.qmx"}).options.verify);
}

TEST(Options, NoOptionLeavesThePresets) {
  const Options o = complete_options(parse({"-"}));
  EXPECT_EQ(o.output_syntax, OutputSyntax::kalven);
  EXPECT_EQ(o.ra, 75.0);
  EXPECT_EQ(o.accuracy, Accuracy::entire_branch);  // what KALVEN divides by
  // This one does not pass through complete_options: parsing alone already gives the preset that
  // goes with lorma.
  EXPECT_EQ(parse({"--syntax=lorma", "-"}).options.accuracy, Accuracy::branch_points);
  EXPECT_EQ(o.n_requested, 1);
  EXPECT_EQ(o.max_seg_length, 0.0);
  EXPECT_EQ(o.label, "");
  EXPECT_FALSE(o.quiet);
  EXPECT_FALSE(o.average_z);
  EXPECT_EQ(o.input_name, "stdin");
  EXPECT_EQ(o.output_name, "stdout");
  EXPECT_TRUE(o.input_is_stdin && o.output_is_stdout);
}

TEST(Options, PositionalWordsKeepTheirOrderAroundOptions) {
  const CommandLine line = parse({"-", "--verify", "--", "--odd name", "-x"});
  ASSERT_EQ(line.error, "");
  // The program name, "-", "--odd name" and "-x": the bare "--" is dropped, and what follows it is
  // positional even with leading dashes.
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
  // The syntax matters in two cases: --accuracy=3 comes with lorma, so that only the value is
  // wrong, while --accuracy=1 meets the preset KALVEN output and is refused for that. 1e999 is too
  // large for a double, and 100000001 is one past the limit.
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
      {{"--picture=cell.swc"},
       "invalid value 'cell.swc' for option '--picture' (expected a file name ending in .svg)"},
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
    // The manual page's source starts bold type with \fB and writes the two leading dashes as \-,
    // but a dash within a name, as in max-length, must stand plain to be found.
    EXPECT_NE(manual.find(std::string("\\fB\\-\\-") + name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace arborix
