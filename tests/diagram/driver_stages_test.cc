// The stages after the model file: old diagram files, graph files, fig diagrams and the
// verification report, run through the driver with the switches set.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "diagram/diagram.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

// The distances give the 17 um expected below: from (0,0,0) to (3,4,0) is 5, and from there to
// (3,4,12) is 12.
constexpr const char* kCell =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n"
    "      1 MTO           0       0       0       1\n"
    "      2  CP           3       4       0       1\n"
    "      3  NE           3       4      12       1\n";

struct Outcome {
  int status{};
  std::string out;
  std::string errors;
};

// Converts "cell.qmx" into "cell.hoc" (or `output`) in the current directory.
Outcome convert(Options options, OutputSyntax syntax, const char* output = "cell.hoc") {
  // The temporary stream closes at the end of the statement, so the cell is complete on disk
  // before the run reads it.
  std::ofstream("cell.qmx") << kCell;
  // These assignments replace whatever the caller set in the same fields; tests choose the drawing
  // switches, `verify` and `verify_name`. The options do not pass through complete_options here,
  // so the stdin and stdout flags are set by hand.
  options.quiet = true;
  options.input_name = "cell.qmx";
  options.input_is_stdin = false;
  options.output_name = output;
  options.output_is_stdout = false;
  options.output_syntax = syntax;
  options.accuracy = Accuracy::entire_branch;
  Outcome run;
  // The captures are nested so that one run yields both texts; the inner lambda stores the status
  // through the reference.
  run.out = testing::capture_stdout([&] {
    run.errors = testing::capture_stderr([&] {
      PrintedWarnings warnings(stderr);
      run.status = run_conversion(options, std::string(testing::kEpochStamp), warnings);
    });
  });
  return run;
}

// Asks for both drawings but leaves to_fig at its preset, so graph files are the destination.
Options graphs_and_report() {
  Options options;
  options.verify = true;
  options.draw_input = true;
  options.draw_output = true;
  options.to_graph = true;
  return options;
}

TEST(DriverStages, GraphRunReplacesOldDiagramFilesAndWritesTheReport) {
  // Declared before any file is made, since the tests use relative names throughout.
  testing::ScratchDirectory dir;
  // The first two names are a prefix, a number and an extension, and must go. The others come
  // close, one having no number and the other more text after it, and must stay.
  for (const char* name : {"in7.gph", "out2.svg", "index.gph", "in7.figure-legend.svg"}) {
    std::ofstream(name) << "old";
  }
  const Outcome run = convert(graphs_and_report(), OutputSyntax::kalven);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists("in7.gph"));
  EXPECT_FALSE(fs::exists("out2.svg"));
  EXPECT_TRUE(fs::exists("index.gph"));
  // Compares the content, as a file that was removed and written anew would pass a test of
  // existence.
  EXPECT_EQ(testing::read_file("in7.figure-legend.svg"), "old");
  // The first pair of lines is the 100 micron scalebar, the second the path from 0 to 17.
  EXPECT_EQ(testing::read_file("in1.gph"), "0 0\n100 0 \" 100 microns\"\n0 8\n17 8 \" 2-3\"\n");
  // KALVEN output builds no diagram of the translation, although draw_output is set.
  EXPECT_FALSE(fs::exists("out1.gph"));
  const std::string report = testing::read_file("verify.txt");
  EXPECT_TRUE(report.starts_with("cell.qmx  translated "));
  // With no diagram to list, the report ends with the tables. The soma, a single point in the
  // input, appears as two points at -0.5 and 0.5, 1 um apart. The blanks plus the number make 45
  // characters in each point row, as in 41 + 4 for "-0.5".
  EXPECT_TRUE(report.ends_with(
      "Translation to KALVEN syntax:\n\n"
      "    section  parent  parent_x  length       x       y       z    "
      "diam\n\nsoma:\n\n                                    1\n" +
      std::string(41, ' ') + "-0.5       0       0       1\n" + std::string(42, ' ') +
      "0.5       0       0       1\n"
      "\ndendrite_1:\n\n"
      "          0      -1         0      17\n" +
      std::string(44, ' ') + "0       0       0       1\n" + std::string(44, ' ') +
      "3       4       0       1\n" + std::string(44, ' ') + "3       4      12       1\n\n\n"));
}

// Every diagnostic goes to standard error: standard output may carry the model.
TEST(DriverStages, FailedGraphFileIsAWriteFailureOnStandardError) {
  testing::ScratchDirectory dir;
  fs::create_directory("in1.gph");
  Options settings = graphs_and_report();
  settings.verify = false;
  const Outcome run = convert(settings, OutputSyntax::kalven);
  EXPECT_EQ(run.status, 16);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.errors.ends_with("\narborix: in1.gph: Is a directory\n")) << run.errors;
  EXPECT_TRUE(fs::exists("cell.hoc"));
}

TEST(DriverStages, NoSwitchLeavesOldFilesAlone) {
  testing::ScratchDirectory dir;
  std::ofstream("in7.gph") << "old";
  // The same old file is removed in the graph run above; here no switch asks for diagrams, so it
  // has to survive.
  const Outcome run = convert(Options{}, OutputSyntax::kalven);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::exists("in7.gph"));
  EXPECT_FALSE(fs::exists("in1.gph"));
  EXPECT_FALSE(fs::exists("verify.txt"));
}

// One path of one interval (17 um, diameter 1) on the stand-in soma, 1 um long and wide.
TEST(DriverStages, FigDiagramOfTheTranslationIsListedInTheReport) {
  testing::ScratchDirectory dir;
  Options settings;
  settings.verify = true;
  settings.draw_output = true;
  settings.to_fig = true;
  const Outcome run = convert(settings, OutputSyntax::lorma);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists("out1.gph"));
  const std::string report = testing::read_file("verify.txt");
  const std::size_t listing = report.find("\n\nschematic diagram from translated data\n");
  // Must stop the test here, because substr throws when given npos as its start.
  ASSERT_NE(listing, std::string::npos);
  // The two segments are the soma and the path's single interval. x ends at 1 + 17 = 18, and y
  // ends at 2, one beyond the path's row 1.
  const std::string head =
      "\n\nschematic diagram from translated data\n"
      "translation of cell.qmx ; 2 segments; accuracy 0\n"
      "x: 0-18 um  y: 0-2  diameters: 1-1 um\n"
      "most distal branch:  1\n";
  EXPECT_EQ(report.substr(listing, head.size()), head);
  // The branch starts at x 1, where the soma ends, on row 1, and hangs 1 row below the soma's row
  // 0. Its label position is the path's end, 18.
  EXPECT_TRUE(
      report.ends_with("\n1 branches:\n\n"
                       "   first     last     root    con_L    con_x        y    lbl_x label\n"
                       "       1        1        0        1        1        1       18 1\n"));
}

// A failed write of the model file decides the status, whatever the stages after it do.
TEST(DriverStages, AWriteFailureStaysSixteen) {
  testing::ScratchDirectory dir;
  Options settings;
  settings.verify = true;
  settings.draw_output = true;
  settings.to_fig = true;
  settings.to_graph = true;
  settings.picture_name = "cell.svg";
  const Outcome run = convert(settings, OutputSyntax::lorma, "/dev/full");
  EXPECT_EQ(run.status, 16);
  EXPECT_TRUE(run.errors.ends_with("arborix: /dev/full: No space left on device\n"));
  EXPECT_TRUE(fs::exists("verify.txt"));
  // Graph files and pictures follow only a clean model file.
  for (const char* name : {"out1.gph", "out1.svg", "cell.svg"}) {
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// A picture that cannot be written is named once on standard error; the pictures and the
// report after it are still written.
TEST(DriverStages, FailedPictureIsAWriteFailureOnStandardError) {
  testing::ScratchDirectory dir;
  fs::create_directory("out1.svg");
  Options settings;
  settings.verify = true;
  settings.draw_output = true;
  settings.to_fig = true;
  settings.picture_name = "cell.svg";
  const Outcome run = convert(settings, OutputSyntax::lorma);
  EXPECT_EQ(run.status, 16);
  EXPECT_TRUE(run.errors.ends_with("where the neurites start\narborix: out1.svg: Is a directory\n"))
      << run.errors;
  EXPECT_TRUE(fs::exists("cell.svg"));
  EXPECT_TRUE(fs::exists("verify.txt"));
}

// The report comes after a complete model file; its own failure still fails the run.
TEST(DriverStages, FailedReportIsAWriteFailure) {
  testing::ScratchDirectory dir;
  Options settings;
  settings.verify = true;
  settings.verify_name = "/dev/full";
  const Outcome run = convert(settings, OutputSyntax::kalven);
  EXPECT_EQ(run.status, 16);
  EXPECT_TRUE(run.errors.ends_with("\narborix: /dev/full: No space left on device\n"));
  // Checks the model's closing lines, so a file cut short would not pass.
  EXPECT_TRUE(testing::read_file("cell.hoc").ends_with("geometry().\\n\\n\")\n}\n\n"));
  // The default name must not serve as a fallback when the named file fails.
  EXPECT_FALSE(fs::exists("verify.txt"));
}

TEST(DriverStages, ReportGoesToTheFileNamed) {
  testing::ScratchDirectory dir;
  fs::create_directory("reports");
  Options settings;
  settings.verify = true;
  settings.verify_name = "reports/cell.txt";
  const Outcome run = convert(settings, OutputSyntax::kalven);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(testing::read_file("reports/cell.txt").starts_with("cell.qmx  translated "));
  EXPECT_FALSE(fs::exists("verify.txt"));
}

TEST(CompleteOptions, DiagramSettingsAndSwitchesKeepTheirPresets) {
  const char* argv[] = {"arborix", "cell.qmx"};
  const Options options = complete_options(parse_options(2, argv));
  // With neither a drawing nor a destination switch given, completion turns none of the four on.
  EXPECT_FALSE(options.draw_input || options.draw_output || options.to_fig || options.to_graph);
  EXPECT_EQ(options.input_name, "cell.qmx");
  EXPECT_FALSE(options.input_is_stdin);
  EXPECT_TRUE(options.output_is_stdout);
  EXPECT_EQ(options.accuracy, Accuracy::entire_branch);  // KALVEN
  const Diagram diagram = diagram_settings(options);
  // The preset destination is fig even though to_fig itself is off. The values below, apart from
  // the tag separation, equal the fallbacks that the report prints for unset settings.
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

TEST(CompleteOptions, DrawingSwitchesCompleteEachOther) {
  const char* graph[] = {"arborix", "--graph", "-", "out"};
  const Options g = complete_options(parse_options(4, graph));
  // A destination alone turns on both drawings, without adding the other destination.
  EXPECT_TRUE(g.draw_input && g.draw_output && g.to_graph && !g.to_fig);
  EXPECT_TRUE(g.input_is_stdin);
  EXPECT_EQ(g.output_name, "out");
  const char* draw[] = {"arborix", "--draw=input", "x"};
  const Options d = complete_options(parse_options(3, draw));
  // The reverse case: a drawing alone turns on both destinations, without adding the other
  // drawing.
  EXPECT_TRUE(d.draw_input && !d.draw_output && d.to_graph && d.to_fig);
  const char* three[] = {"arborix", "a", "b", "c"};
  // Two names are the limit, input and output; the count of 4 passed here includes the program's
  // name.
  EXPECT_EQ(testing::failure_of([&] { complete_options(parse_options(4, three)); }).message,
            "Usage: arborix [OPTION]... INPUT [OUTPUT]\n"
            "Try 'arborix --help' for more information.\n");
}

}  // namespace
}  // namespace arborix
