#include "diagram/graph_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "morph/tree_builder.h"
#include "support/qmx_text.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

using testing::qmx_line;
// The type is three characters wide, so CP, BP and NE carry a leading space and MTO does not.
inline std::string qmx(int number, const char* type, double x, double y, double z) {
  return qmx_line(number, type, x, y, z);
}

// ASSERT_EQ needs a function that returns void, and its failure ends this helper alone: the
// calling test goes on with whatever was loaded.
void load_points(Morphology& neuron, const std::string& points) {
  ASSERT_EQ(testing::load(neuron, testing::qmx_listing(points)), 0);
}

// The status of the RunError that fn throws, after its message has been printed on
// standard error as the driver prints it.
int thrown_status(const std::function<void()>& fn) {
  const testing::Failure failure = testing::failure_of(fn);
  std::fputs(failure.message.c_str(), stderr);
  return failure.status;
}

// The status of the failures together, after their messages have been printed on standard
// error as the driver prints them.
int printed_status(const Failures& failures) {
  int status = 0;
  for (const RunError& failure : failures) {
    std::fputs(failure.message.c_str(), stderr);
    status = combine_status(status, failure.status);
  }
  return status;
}

// The lines that open a drawing: a bar from x = 0 to x = 100 at row 0. A label follows the second
// end point and starts with a space inside its quotes.
constexpr const char* kScaleBar = "0 0\n100 0 \" 100 microns\"\n";

TEST(DrawQmxNeuron, SideBranchGetsTheNextRowAndAConnector) {
  testing::ScratchDirectory dir;
  Morphology neuron;
  load_points(neuron, qmx(1, "MTO", 0, 0, 0) + qmx(2, " CP", 10, 0, 0) + qmx(3, " BP", 20, 0, 0) +
                          qmx(4, " NE", 30, 0, 0) + qmx(5, " CP", 20, 5, 0) +
                          qmx(6, " NE", 20, 10, 0));
  EXPECT_EQ(printed_status(draw_qmx_neuron(neuron)), 0);
  EXPECT_EQ(testing::read_file("in1.gph"),
            "0 0\n"
            "100 0 \" 100 microns\"\n"
            "0 8\n"
            "30 8 \" 2-4\"\n"
            "20 8\n"
            "20 12 \" \"\n"
            "20 12\n"
            "30 12 \" 5-6\"\n");
  EXPECT_FALSE(fs::exists("in2.gph"));
}

// Side branches from the most distal back, each subtree before the next one's row; the
// second tree is unbranched and has no connector.
TEST(DrawQmxNeuron, NestedSideBranchesAndOneFilePerNeurite) {
  testing::ScratchDirectory dir;
  Morphology neuron;
  load_points(neuron, qmx(1, "MTO", 0, 0, 0) + qmx(2, " BP", 10, 0, 0) + qmx(3, " BP", 20, 0, 0) +
                          qmx(4, " NE", 30, 0, 0) + qmx(5, " BP", 20, 10, 0) +
                          qmx(6, " NE", 20, 20, 0) + qmx(7, " NE", 25, 10, 0) +
                          qmx(8, " NE", 10, 4, 0) + qmx(9, "MTO", 0, 0, 0) +
                          qmx(10, " CP", 0, 0, 2.5) + qmx(11, " NE", 0, 0, 4));
  EXPECT_EQ(printed_status(draw_qmx_neuron(neuron)), 0);
  EXPECT_EQ(testing::read_file("in1.gph"), std::string(kScaleBar) +
                                               "0 8\n30 8 \" 2-4\"\n"
                                               "20 8\n20 12 \" \"\n"
                                               "20 12\n40 12 \" 5-6\"\n"
                                               "30 12\n30 16 \" \"\n"
                                               "30 16\n35 16 \" 7\"\n"
                                               "10 8\n10 20 \" \"\n"
                                               "10 20\n14 20 \" 8\"\n");
  EXPECT_EQ(testing::read_file("in2.gph"), std::string(kScaleBar) + "0 8\n4 8 \" 10-11\"\n");
  EXPECT_FALSE(fs::exists("in3.gph"));
}

TEST(DrawQmxNeuron, ZeroLengthPathDrawsOnlyItsSideBranches) {
  testing::ScratchDirectory dir;
  Morphology neuron;
  load_points(neuron, qmx(1, "MTO", 0, 0, 0) + qmx(2, " BP", 0, 0, 0) + qmx(3, " NE", 0, 0, 0) +
                          qmx(4, " CP", 0, 5, 0) + qmx(5, " NE", 0, 10, 0));
  EXPECT_EQ(printed_status(draw_qmx_neuron(neuron)), 0);
  EXPECT_EQ(testing::read_file("in1.gph"),
            std::string(kScaleBar) + "0 8\n0 12 \" \"\n0 12\n10 12 \" 4-5\"\n");
}

TEST(DrawQmxNeuron, RootWithoutChildEndsTheFiles) {
  testing::ScratchDirectory dir;
  Morphology neuron;
  TreeBuilder trees(neuron);
  trees.root(1, {0, 0, 0}, 1);
  trees.child(2, {5, 0, 0}, 1);
  trees.root(3, {0, 0, 0}, 1);
  trees.root(4, {0, 0, 0}, 1);
  trees.child(5, {5, 0, 0}, 1);
  EXPECT_EQ(printed_status(draw_qmx_neuron(neuron)), 0);
  EXPECT_EQ(testing::read_file("in1.gph"), std::string(kScaleBar) + "0 8\n5 8 \" 2\"\n");
  EXPECT_FALSE(fs::exists("in2.gph"));

  Morphology empty;
  EXPECT_EQ(printed_status(draw_qmx_neuron(empty)), 0);
}

// Every file is attempted, and each one that fails is named.
TEST(DrawQmxNeuron, AFileThatCannotBeWrittenIsNamedAndTheOthersAreDrawn) {
  testing::ScratchDirectory dir;
  fs::create_directory("in2.gph");
  fs::create_directory("in4.gph");
  Morphology neuron;
  std::string points;
  for (int k = 0; k < 5; ++k)
    points += qmx(2 * k + 1, "MTO", 0, 0, 0) + qmx(2 * k + 2, " NE", 1, 0, 0);
  load_points(neuron, points);
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] { status = printed_status(draw_qmx_neuron(neuron)); }),
            "arborix: in2.gph: Is a directory\narborix: in4.gph: Is a directory\n");
  EXPECT_EQ(status, 16);
  for (const char* name : {"in1.gph", "in3.gph", "in5.gph"}) {
    EXPECT_EQ(testing::read_file(name), std::string(kScaleBar) + "0 8\n1 8 \" " +
                                            std::to_string(2 * (name[2] - '0')) + "\"\n")
        << name;
  }
}

// Every side branch nested in the one before: the walk must not use the call stack.
TEST(DrawQmxNeuron, DeeplyNestedSideBranches) {
  testing::ScratchDirectory dir;
  Morphology neuron;
  TreeBuilder trees(neuron);
  trees.root(1, {0, 0, 0}, 1);
  trees.child(2, {1, 0, 0}, 1);
  constexpr int kDepth = 200000;
  for (int i = 1; i <= kDepth; ++i) {
    TreePoint* fork = trees.current();
    trees.child(2 * i + 1, {double(i), 1, 0}, 1);
    trees.resume_at(fork);
    trees.child(2 * i + 2, {i + 1.0, 0, 0}, 1);
  }
  EXPECT_EQ(printed_status(draw_qmx_neuron(neuron)), 0);
  const std::string text = testing::read_file("in1.gph");
  // The scale bar, then a line per path and a connector per side branch, two lines each.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 * kDepth + 4);
  const std::string last_row = std::to_string(8 + 4 * kDepth);
  const std::string last_point = std::to_string(2 * kDepth + 2);
  EXPECT_TRUE(text.ends_with(last_row + " \" " + last_point + "\"\n"))
      << text.substr(text.size() - 60);
}

TEST(DrawLormaNeuron, PathsAndTheirSideBranchesInListOrder) {
  testing::ScratchDirectory dir;
  LormaLists lists;
  // A (1-4) with B (5-6) on segment 3 and C (8-9) on segment 1; D (7) on B's segment 5;
  // then a second neurite E (10-12).
  lists.fcbs_args = {{1, 4, 0}, {5, 6, 3}, {7, 7, 5}, {8, 9, 1}, {10, 12, 0}};
  lists.dx_intervals = {{1, 4, 10}, {5, 6, 5}, {7, 7, 2}, {8, 9, 4}, {10, 12, 3}};
  EXPECT_EQ(printed_status(draw_lorma_neuron(lists)), 0);
  EXPECT_EQ(testing::read_file("out1.gph"), std::string(kScaleBar) +
                                                "0 8\n40 8 \" 1-4\"\n"
                                                "30 8\n30 12 \" \"\n"
                                                "30 12\n40 12 \" 5-6\"\n"
                                                "35 12\n35 16 \" \"\n"
                                                "35 16\n37 16 \" 7\"\n"
                                                "10 8\n10 20 \" \"\n"
                                                "10 20\n18 20 \" 8-9\"\n");
  EXPECT_EQ(testing::read_file("out2.gph"), std::string(kScaleBar) + "0 8\n9 8 \" 10-12\"\n");
  EXPECT_FALSE(fs::exists("out3.gph"));
}

// A tree whose file cannot be written is still walked: the next file starts at the next tree.
TEST(DrawLormaNeuron, AFileThatCannotBeWrittenLeavesTheNextTreeInPlace) {
  testing::ScratchDirectory dir;
  fs::create_directory("out1.gph");
  LormaLists lists;
  lists.fcbs_args = {{1, 4, 0}, {5, 6, 3}, {10, 12, 0}};
  lists.dx_intervals = {{1, 4, 10}, {5, 6, 5}, {10, 12, 3}};
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] { status = printed_status(draw_lorma_neuron(lists)); }),
            "arborix: out1.gph: Is a directory\n");
  EXPECT_EQ(status, 16);
  EXPECT_EQ(testing::read_file("out2.gph"), std::string(kScaleBar) + "0 8\n9 8 \" 10-12\"\n");
}

TEST(DrawLormaNeuron, EmptyListsWriteNoFile) {
  testing::ScratchDirectory dir;
  EXPECT_EQ(printed_status(draw_lorma_neuron(LormaLists{})), 0);
  EXPECT_TRUE(fs::is_empty("."));
}

TEST(DrawLormaNeuron, PathOfSeveralIntervalsIsAnIndexMismatch) {
  testing::ScratchDirectory dir;
  LormaLists lists;
  lists.fcbs_args = {{1, 1, 0}, {2, 5, 0}};
  lists.dx_intervals = {{1, 1, 10}, {2, 3, 10}, {4, 5, 5}};
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] { status = printed_status(draw_lorma_neuron(lists)); }),
            "out2.gph: index mismatch error\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::read_file("out1.gph"), std::string(kScaleBar) + "0 8\n10 8 \" 1\"\n");
  EXPECT_FALSE(fs::exists("out2.gph"));  // a file begun is not left half drawn
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(DrawLormaNeuron, MissingIntervalIsAnIndexMismatch) {
  testing::ScratchDirectory dir;
  LormaLists lists;
  lists.fcbs_args = {{1, 1, 0}, {2, 2, 1}};
  lists.dx_intervals = {{1, 1, 10}};
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] { status = printed_status(draw_lorma_neuron(lists)); }),
            "out1.gph: index mismatch error\n");
  EXPECT_EQ(status, 1);
}

TEST(GraphElements, WriteFailureIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  const std::string message = "error writing to schematic file\n";
  int status = 0;
  EXPECT_EQ(testing::capture_stderr(
                [&] { status = thrown_status([&] { draw_scale_bar(full, 100, 0, 0); }); }),
            message);
  EXPECT_NE(status, 0);
  EXPECT_EQ(testing::capture_stderr(
                [&] { status = thrown_status([&] { draw_connector(full, 1, 8, 12); }); }),
            message);
  EXPECT_NE(status, 0);
  EXPECT_EQ(testing::capture_stderr(
                [&] { status = thrown_status([&] { draw_branch_line(full, 0, 1, 8, 2, 3); }); }),
            message);
  EXPECT_NE(status, 0);
  // An element without extent writes nothing and so cannot fail.
  EXPECT_EQ(thrown_status([&] { draw_scale_bar(full, 0, 0, 0); }), 0);
  EXPECT_EQ(thrown_status([&] { draw_connector(full, 1, 8, 8); }), 0);
  EXPECT_EQ(thrown_status([&] { draw_branch_line(full, 2, 2, 8, 2, 3); }), 0);
  std::fclose(full);
}

TEST(RemoveOldDiagramFiles, DeletesOnlyNumberedDiagramFiles) {
  testing::ScratchDirectory dir;
  const char* doomed[] = {"in3.gph", "out12.gph", "in3.svg", "out1.svg"};
  // Near misses of the pattern in or out, digits, then .gph or .svg: no digits, a letter between,
  // a longer or different extension, or text before the prefix.
  const char* kept[] = {"index.gph",   "input.fig",
                        "in.gph",      "inx1.gph",
                        "in3.gphx",    "in3.gph.bak",
                        "out.fig",     "in3.txt",
                        "xin3.gph",    "verify.txt",
                        "in3.fig",     "out1.fig.bak",
                        "in0.figure",  "in7.figure-legend.svg",
                        "in7.svg.old", "out.svg"};
  for (const char* name : doomed) std::ofstream(name) << "x";
  for (const char* name : kept) std::ofstream(name) << "x";
  // The name fits the pattern, but a directory is not removed.
  fs::create_directory("in4.gph");
  remove_old_diagram_files();
  for (const char* name : doomed) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_TRUE(fs::is_directory("in4.gph"));
}

}  // namespace
}  // namespace arborix
