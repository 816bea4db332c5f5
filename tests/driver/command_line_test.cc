#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

CommandLine parse(std::vector<const char*> words) {
  words.insert(words.begin(), "arborix");
  return parse_options(static_cast<int>(words.size()), words.data());
}

TEST(CommandLine, ValuesReachTheirSettings) {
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
TEST(CommandLine, VerifyWithAFileNamesTheReport) {
  const Options named = parse({"--verify=reports/a.txt", "in.qmx"}).options;
  EXPECT_TRUE(named.verify);
  EXPECT_EQ(named.verify_name, "reports/a.txt");
  const Options plain = parse({"--verify", "in.qmx"}).options;
  EXPECT_TRUE(plain.verify);
  EXPECT_EQ(plain.verify_name, "verify.txt");
  EXPECT_FALSE(parse({"in.qmx"}).options.verify);
}

// The d_lambda rule's options; --cm stands on its own too.
TEST(CommandLine, SegmentRuleOptionsReachTheirSettings) {
  const CommandLine line = parse({"--d-lambda=0.05", "--frequency", "500", "--cm=0.9", "-"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.options.d_lambda, 0.05);
  EXPECT_EQ(line.options.frequency, 500.0);
  EXPECT_EQ(line.options.cm, 0.9);
  const CommandLine cm_only = parse({"--cm=2", "--segments=4", "--syntax=swc", "-"});
  ASSERT_EQ(cm_only.error, "");
  EXPECT_EQ(cm_only.options.cm, 2.0);
  EXPECT_EQ(cm_only.options.d_lambda, 0.0);
  const Options presets = parse({"-"}).options;
  EXPECT_EQ(presets.d_lambda, 0.0);
  EXPECT_EQ(presets.frequency, 100.0);
  EXPECT_FALSE(presets.cm.has_value());
}

TEST(CommandLine, NoOptionLeavesThePresets) {
  const Options o = complete_options(parse({"-"}));
  EXPECT_EQ(o.output_syntax, OutputSyntax::kalven);
  EXPECT_EQ(o.ra, 75.0);
  EXPECT_EQ(o.accuracy, Accuracy::entire_branch);  // what KALVEN divides by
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

TEST(CommandLine, PositionalWordsKeepTheirOrderAroundOptions) {
  const CommandLine line = parse({"-", "--verify", "--", "--odd name", "-x"});
  ASSERT_EQ(line.error, "");
  ASSERT_EQ(line.words.size(), 4u);
  EXPECT_STREQ(line.words[1], "-");
  EXPECT_STREQ(line.words[2], "--odd name");
  EXPECT_STREQ(line.words[3], "-x");
}

TEST(CommandLine, BadValuesAreNamed) {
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
      {{"--picture=cell.swc"},
       "invalid value 'cell.swc' for option '--picture' (expected a file name ending in .svg)"},
      {{"--verify=-"},
       "invalid value '-' for option '--verify' (expected a file name; /dev/stdout is "
       "standard output)"},
      {{"--accuracy=1"}, "option '--accuracy' applies only to lorma and multi output"},
      {{"--d-lambda=0"}, "invalid value '0' for option '--d-lambda' (expected a positive number)"},
      {{"--d-lambda=inf"},
       "invalid value 'inf' for option '--d-lambda' (expected a positive number)"},
      {{"--d-lambda=0.1", "--frequency=-5"},
       "invalid value '-5' for option '--frequency' (expected a positive number of Hz)"},
      {{"--cm=nan"},
       "invalid value 'nan' for option '--cm' (expected a positive number of uF/cm2)"},
      {{"--d-lambda=0.1", "--segments=3"},
       "options '--d-lambda' and '--segments' exclude each other"},
      {{"--max-length=5", "--d-lambda=0.1"},
       "options '--d-lambda' and '--max-length' exclude each other"},
      {{"--d-lambda=0.1", "--diam-factor=2"},
       "options '--d-lambda' and '--diam-factor' exclude each other"},
      {{"--frequency=50"}, "option '--frequency' applies only with '--d-lambda'"},
      {{"--syntax=lorma", "--d-lambda=0.1"},
       "option '--d-lambda' does not apply to lorma and multi output"},
      {{"--cm=2", "--syntax=multi"}, "option '--cm' does not apply to lorma and multi output"},
      {{"--syntax=hoc"},
       "invalid value 'hoc' for option '--syntax' (expected kalven, lorma, multi, "
       "swc or neuroml)"},
      {{"--input-syntax", "neurolucida"},
       "invalid value 'neurolucida' for option '--input-syntax' (expected qmx, douglas2d, "
       "douglas3d, nevin, swc or asc)"},
      {{"--view=zx"}, "invalid value 'zx' for option '--view' (expected xy, xz or yz)"},
      {{"--draw=all"}, "invalid value 'all' for option '--draw' (expected input, output or both)"},
      {{"--verify="}, "invalid value '' for option '--verify' (expected a file name)"},
      {{"--quiet=no"}, "option '--quiet' takes no value"},
      {{"--label"}, "option '--label' needs a value"},
      {{"--"}, ""},
      {{"--x", "--y"}, "unknown option '--x'"},  // the first bad one is named
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.words).error, c.error) << c.words[0];
  }
}

// A class bearing a name that the model file uses cannot load; NeuroML's cell id is the same
// option, under the same rule.
TEST(CommandLine, TemplateNamesThatTheModelUsesAreRefused) {
  struct Kind {
    const char* what;
    std::string names;
  };
  const Kind refused[] = {
      {"words of the language", "if for proc endtemplate objref localobj forsec"},
      {"the simulator's names", "Vector SectionList NetCon nil fscan pt3dadd n3d numarg Ra nseg v"},
      {"the model's own names", "soma all basal synlist nspine x position connect2target init"},
      {"the model's procedures", "geometry points_from_data chkspine geometry_0 topology_12"},
      {"the model's sections and variables", "dendrite_1 axon_2 apical_30 k i"},
  };
  for (const Kind& kind : refused) {
    std::istringstream names(kind.names);
    for (std::string name; names >> name;) {
      for (const char* syntax : {"--syntax=kalven", "--syntax=neuroml"}) {
        EXPECT_EQ(parse({syntax, "--template", name.c_str()}).error,
                  "invalid value '" + name +
                      "' for option '--template' (a name the KALVEN model already uses: choose "
                      "another)")
            << kind.what;
      }
    }
  }
  for (const char* name : {"Cell", "L5PC", "pyr_2", "Soma", "IF", "Vectors", "dendrite",
                           "dendrite_", "axon_2b", "geometry_x", "cell_data"}) {
    const CommandLine line = parse({"--template", name});
    EXPECT_EQ(line.error, "") << name;
    EXPECT_EQ(line.options.template_name, name);
  }
  for (const char* name : {"2cells", "_cell", "pyr-2", ""}) {
    EXPECT_EQ(parse({"--template", name}).error,
              "invalid value '" + std::string(name) +
                  "' for option '--template' (expected a letter followed by letters, digits or "
                  "_)");
  }
}

TEST(CommandLine, ChoicesAndShortSpellingsReachTheirSettings) {
  const CommandLine line = parse(
      {"--input-syntax=douglas3d", "--view", "yz", "--draw=input", "--syntax=swc", "-h", "x"});
  ASSERT_EQ(line.error, "");
  EXPECT_EQ(line.options.input_syntax, InputSyntax::douglas3d);
  EXPECT_EQ(line.options.view, View::yz);
  EXPECT_EQ(line.options.output_syntax, OutputSyntax::swc);
  EXPECT_TRUE(line.options.draw_input);
  EXPECT_FALSE(line.options.draw_output);
  EXPECT_TRUE(line.help);
  const Options both = parse({"--draw=output", "--draw=both", "x"}).options;
  EXPECT_TRUE(both.draw_input && both.draw_output);
}

// An option added to the table without a manual entry is caught here; the help text comes
// from the table itself.
TEST(CommandLine, ManualPageShowsEveryOption) {
  std::string manual = testing::read_file(ARBORIX_SOURCE_DIR "/arborix.1");
  ASSERT_FALSE(manual.empty());
  for (std::size_t at = 0; (at = manual.find("\\-", at)) != std::string::npos;) {
    manual.erase(at, 1);
  }
  for (const OptionRow& row : option_rows()) {
    const std::string name = "--" + std::string(row.name);
    EXPECT_NE(manual.find("\\fB" + name + "\\fR"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace arborix
