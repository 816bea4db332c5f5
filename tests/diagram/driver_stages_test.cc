// The stages after the model file: old diagram files, graph files, fig diagrams and the
// verification report, run through the driver with the switches set.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/options.h"
#include "driver/run.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"
#include "translate/translate.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCell =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n"
    "      1 MTO           0       0       0       1\n"
    "      2  CP           3       4       0       1\n"
    "      3  NE           3       4      12       1\n";

struct Outcome {
  int status = 0;
  std::string out;
  std::string errors;
};

// Converts "cell.qmx" into "cell.hoc" in the current directory.
Outcome convert(const RunSettings& settings, int output_syntax) {
  std::ofstream("cell.qmx") << kCell;
  Neuron neuron;
  preset_neuron(neuron);
  neuron.quiet = true;
  neuron.input_name = "cell.qmx";
  neuron.output_name = "cell.hoc";
  neuron.output_syntax = output_syntax;
  neuron.accuracy = 0;
  Diagram diagram_settings;
  preset_diagram_settings(diagram_settings);
  diagram_settings.destinations |= kToGraph;
  RunStreams streams;
  Outcome run;
  run.out = testing::capture_stdout([&] {
    run.errors = testing::capture_stderr(
        [&] { run.status = run_conversion(settings, streams, neuron, diagram_settings); });
  });
  return run;
}

RunSettings graphs_and_report() {
  RunSettings settings;
  settings.verify = 1;
  settings.draw_input = 1;
  settings.draw_output = 1;
  settings.to_graph = 1;
  return settings;
}

TEST(DriverStages, GraphRunReplacesOldDiagramFilesAndWritesTheReport) {
  testing::ScratchDirectory dir;
  for (const char* name : {"in7.gph", "out2.fig", "index.gph"}) std::ofstream(name) << "old";
  const Outcome run = convert(graphs_and_report(), kKalven);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists("in7.gph"));
  EXPECT_FALSE(fs::exists("out2.fig"));
  EXPECT_TRUE(fs::exists("index.gph"));
  EXPECT_EQ(testing::read_file("in1.gph"), "0 0\n100 0 \" 100 microns\"\n0 8\n17 8 \" 2-3\"\n");
  EXPECT_FALSE(fs::exists("out1.gph"));
  const std::string report = testing::read_file("verify.txt");
  EXPECT_TRUE(report.starts_with("cell.qmx  translated "));
  EXPECT_TRUE(report.ends_with(
      "Translation to KALVEN syntax:\n\n"
      "    section  parent  parent_x  length       x       y       z    "
      "diam\n\nsoma:\n\n                                    0\n"
      "\ndendrite_1:\n\n"
      "          0      -1         0      17\n" +
      std::string(44, ' ') + "0       0       0       1\n" + std::string(44, ' ') +
      "3       4       0       1\n" + std::string(44, ' ') + "3       4      12       1\n\n\n"));
}

TEST(DriverStages, FailedGraphFileIsReportedOnStandardOutput) {
  testing::ScratchDirectory dir;
  fs::create_directory("in1.gph");
  RunSettings settings = graphs_and_report();
  settings.verify = 0;
  const Outcome run = convert(settings, kKalven);
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "error in draw_qmx_neuron()\n");
  EXPECT_TRUE(run.errors.ends_with("in1.gph: Is a directory\n"));
  EXPECT_TRUE(fs::exists("cell.hoc"));
}

TEST(DriverStages, NoSwitchLeavesOldFilesAlone) {
  testing::ScratchDirectory dir;
  std::ofstream("in7.gph") << "old";
  const Outcome run = convert(RunSettings{}, kKalven);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists("in7.gph"));
  EXPECT_FALSE(fs::exists("in1.gph"));
  EXPECT_FALSE(fs::exists("verify.txt"));
}

// One path of one interval (17 um, diameter 1) on a soma of no size.
TEST(DriverStages, FigDiagramOfTheTranslationIsListedInTheReport) {
  testing::ScratchDirectory dir;
  RunSettings settings;
  settings.verify = 1;
  settings.draw_output = 1;
  settings.to_fig = 1;
  const Outcome run = convert(settings, kLorma);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists("out1.gph"));
  const std::string report = testing::read_file("verify.txt");
  const std::size_t listing = report.find("\n\nschematic diagram from translated data\n");
  ASSERT_NE(listing, std::string::npos);
  const std::string head =
      "\n\nschematic diagram from translated data\n"
      "translation of cell.qmx ; 2 segments; accuracy 0\n"
      "x: 0-17 um  y: 0-2  diameters: 0-1 um\n"
      "most distal branch:  1\n";
  EXPECT_EQ(report.substr(listing, head.size()), head);
  EXPECT_TRUE(
      report.ends_with("\n1 branches:\n\n"
                       "   first     last     root    con_L    con_x        y    lbl_x label\n"
                       "       1        1        0        1        0        1       17 1\n"));
}

TEST(ParseArguments, DiagramSettingsAndSwitchesKeepTheirPresets) {
  RunSettings settings;
  settings.draw_input = 1;
  RunStreams streams;
  Diagram diagram;
  preset_diagram_settings(diagram);
  Neuron neuron;
  preset_neuron(neuron);
  const char* argv[] = {"arborix", "cell.qmx"};
  ASSERT_EQ(parse_arguments(parse_options(2, argv), settings, streams, diagram, neuron), 0);
  EXPECT_EQ(settings.draw_input + settings.draw_output + settings.to_fig + settings.to_graph, 0);
  EXPECT_EQ(diagram.destinations, kToFig);
  EXPECT_EQ(diagram.segment_separation, 2);
  EXPECT_EQ(diagram.branch_separation, 1.0);
  EXPECT_EQ(diagram.scalebar_length, 100.0);
  EXPECT_EQ(diagram.label_height, 1.2);
  EXPECT_EQ(diagram.description_height, 0.02);
  EXPECT_EQ(diagram.max_tag_size, 0.9);
  EXPECT_EQ(diagram.tag_separation, 0.5);
  EXPECT_EQ(diagram.connection_width, 0.4);
}

}  // namespace
}  // namespace arborix
