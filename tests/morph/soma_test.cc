#include "morph/soma.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "morph/tree_builder.h"

namespace arborix {
namespace {

struct P {
  double x, y, z;
};

Morphology with_outline(const std::vector<P>& points) {
  Morphology neuron;
  int n = 0;
  for (const P& p : points) add_outline_point(neuron.outline, ++n, p.x, p.y, p.z);
  // add_outline_point() is handed the outline alone, so the count kept on the record is set here.
  neuron.n_outline_points = n;
  return neuron;
}

// Rows of x, y, z and diameter, so that one EXPECT_EQ compares the number, order and exact values
// of the points.
std::vector<std::vector<double>> soma(const Morphology& neuron) {
  std::vector<std::vector<double>> rows;
  for (const SomaPoint& s : neuron.soma_points) rows.push_back({s.x, s.y, s.z, s.diam});
  return rows;
}

using Rows = std::vector<std::vector<double>>;

TEST(SomaFromOutline, SquareSweep) {
  Morphology neuron = with_outline({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}});
  soma_from_outline(neuron, false);
  EXPECT_EQ(soma(neuron), (Rows{{0, 0, 0, 0}, {0, 5, 0, 10}, {10, 5, 0, 10}, {10, 0, 0, 0}}));
  EXPECT_EQ(neuron.n_soma_points(), 4);
  soma_cylinder(neuron);
  // The pairs are 5, 10 and 5 long with mean diameters 5, 10 and 5: (25 + 100 + 25) / 20 = 7.5,
  // and the area is pi * 7.5 * 20.
  EXPECT_DOUBLE_EQ(neuron.soma_length, 20);
  EXPECT_DOUBLE_EQ(neuron.soma_diam, 7.5);
  EXPECT_DOUBLE_EQ(neuron.soma_area, 150 * std::numbers::pi);
}

TEST(SomaFromOutline, NeedsThreePoints) {
  Morphology neuron = with_outline({{0, 0, 0}, {1, 1, 0}});
  soma_from_outline(neuron, false);
  EXPECT_TRUE(neuron.soma_points.empty());
}

TEST(SomaFromOutline, DiamondInterpolatesTheOtherSide) {
  // Digitized (0,0) (5,5) (10,0) (5,-5): leftmost (0,0), walkers meet at (10,0).
  Morphology neuron = with_outline({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}, {5, -5, 0}});
  soma_from_outline(neuron, false);
  // Both sides have a point at x = 5, yet one section is expected there: centre (5 + -5) / 2 = 0,
  // width 5 - -5 = 10.
  EXPECT_EQ(soma(neuron), (Rows{{0, 0, 0, 0}, {5, 0, 0, 10}, {10, 0, 0, 0}}));
}

TEST(SomaFromOutline, DropsSectionsThatTurnBackInX) {
  // The upper side goes right to 6, back to 4 and on to 10.
  Morphology neuron =
      with_outline({{0, 0, 0}, {6, 4, 0}, {4, 6, 0}, {10, 4, 0}, {10, -4, 0}, {0, -4, 0}});
  soma_from_outline(neuron, false);
  for (std::size_t i = 1; i < neuron.soma_points.size(); ++i) {
    // Equal x is allowed: a vertical side, as in SquareSweep, gives two sections at one x.
    EXPECT_LE(neuron.soma_points[i - 1].x, neuron.soma_points[i].x);
  }
  // Leftmost: (0,0) comes before (0,-4) in the walk. x = 4 would come after x = 6: dropped.
  for (const SomaPoint& s : neuron.soma_points) EXPECT_NE(s.x, 4.0);
}

TEST(SomaFromOutline, AverageZFlattensTheOutline) {
  Morphology neuron = with_outline({{0, 0, 1}, {5, 5, 2}, {10, 0, 3}});
  soma_from_outline(neuron, true);
  const OutlinePoint* p = neuron.outline.handle;
  // The points form a ring, so the walk tests for its end after the step; a test before it would
  // stop at the handle at once.
  do {
    EXPECT_EQ(p->z, 2.0);
    p = p->prev;
  } while (p != neuron.outline.handle);
  for (const SomaPoint& s : neuron.soma_points) EXPECT_EQ(s.z, 2.0);
}

TEST(AddCrossSection, IdenticalSectionsAreStoredOnce) {
  Morphology neuron;
  OutlinePoint a{1, 2, 3, 4, nullptr, nullptr};
  add_cross_section(neuron, a, a, a);
  add_cross_section(neuron, a, a, a);
  EXPECT_EQ(neuron.n_soma_points(), 1);
}

TEST(SomaCylinder, WeightsPairMeansByLength) {
  Morphology neuron;
  add_soma_point(neuron, {0, 0, 0, 4});
  add_soma_point(neuron, {10, 0, 0, 6});
  soma_cylinder(neuron);
  EXPECT_DOUBLE_EQ(neuron.soma_length, 10);
  EXPECT_DOUBLE_EQ(neuron.soma_diam, 5);
  EXPECT_DOUBLE_EQ(neuron.soma_area, 50 * std::numbers::pi);
}

// Two neurites: from (0, 0, 0) with diameter 2 and from (4, 2, -2) with diameter 3 (a spine
// start, by its size).
void add_two_neurites(Morphology& m) {
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 2);
  trees.end_point(2, {0, 10, 0}, 1);
  trees.root(3, {4, 2, -2}, -3);
  trees.end_point(4, {4, 12, -2}, 1);
  trees.finish();
}

TEST(CompleteSoma, CylinderFromTheOutline) {
  Morphology square = with_outline({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}});
  CollectedWarnings warnings;
  complete_soma(square, false, warnings);
  EXPECT_EQ(warnings.text(), "");
  EXPECT_DOUBLE_EQ(square.soma_diam, 7.5);
  EXPECT_FALSE(square.outline_z_averaged);
  EXPECT_FALSE(square.soma_stand_in);
}

// The stand-in: centred on (2, 1, -1), the mean of the starts, 3 um wide and long, so
// 9 pi um2.
void expect_stand_in(const Morphology& m) {
  EXPECT_TRUE(m.soma_stand_in);
  // Half the length, 1.5, to each side of the centre along x: 2 - 1.5 = 0.5 and 2 + 1.5 = 3.5.
  EXPECT_EQ(soma(m), (Rows{{0.5, 1, -1, 3}, {3.5, 1, -1, 3}}));
  EXPECT_DOUBLE_EQ(m.soma_diam, 3);
  EXPECT_DOUBLE_EQ(m.soma_length, 3);
  EXPECT_DOUBLE_EQ(m.soma_area, 9 * std::numbers::pi);
}

// Fits a record named cell.qmx with the neurites of add_two_neurites(), since name, size and
// centre are spelled out.
const std::string kStandInWarning =
    "arborix: WARNING: cell.qmx: no soma of any size: a stand-in soma is written instead, a "
    "cylinder 3 um long and 3 um wide centred at (2, 1, -1) where the neurites start\n";

TEST(CompleteSoma, TooFewSomaPointsGiveTheStandIn) {
  Morphology two = with_outline({{0, 0, 0}, {1, 1, 0}});
  two.input_name = "cell.qmx";
  add_two_neurites(two);
  CollectedWarnings warnings;
  complete_soma(two, true, warnings);
  EXPECT_EQ(warnings.text(),
            "arborix: WARNING: cell.qmx: not enough soma points\n" + kStandInWarning);
  ASSERT_EQ(warnings.entries.size(), 2u);
  EXPECT_EQ(warnings.entries[0].kind, WarningKind::input);
  EXPECT_EQ(warnings.entries[1].kind, WarningKind::input);
  EXPECT_TRUE(two.outline_z_averaged);  // as asked: the header says so for any outline
  EXPECT_EQ(two.n_outline_points, 2);   // the outline as read stays described
  expect_stand_in(two);
}

// Points enough, but no membrane: coincident points, or points without width.
TEST(CompleteSoma, ASomaOfNoSizeGetsTheStandInWithoutTheCountWarning) {
  for (const double width : {4.0, 0.0}) {
    Morphology m;
    m.input_name = "cell.qmx";
    add_soma_point(m, {7, 7, 7, width});
    // Width 4 puts both points at (7, 7, 7), so the length is 0; width 0 sets them 2 apart in y,
    // so there is a length but no diameter.
    add_soma_point(m, {7, width == 0 ? 9.0 : 7.0, 7, width});
    add_two_neurites(m);
    CollectedWarnings warnings;
    complete_soma(m, false, warnings);
    EXPECT_EQ(warnings.text(), kStandInWarning) << width;
    expect_stand_in(m);
  }
}

TEST(CompleteSoma, NoSomaAndNoNeuriteIsAnError) {
  Morphology m = with_outline({{0, 0, 0}, {1, 1, 0}});
  m.input_name = "cell.qmx";
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 1);  // a lone root is no neurite
  trees.finish();
  CollectedWarnings warnings;
  try {
    complete_soma(m, false, warnings);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.message, "cell.qmx: no soma and no neurite\n");
  }
  // A two-point outline brings the count warning when there are neurites; with the error no
  // warning goes out.
  EXPECT_EQ(warnings.text(), "");
}

TEST(SomaCylinder, CoincidentPointsKeepEarlierValues) {
  Morphology neuron;
  // Preset values that differ from the points' mean diameter of 5: with a total length of 0 there
  // is nothing to weight by, so both must stay.
  neuron.soma_diam = 3;
  neuron.soma_length = 7;
  add_soma_point(neuron, {1, 1, 1, 4});
  add_soma_point(neuron, {1, 1, 1, 6});
  soma_cylinder(neuron);
  EXPECT_EQ(neuron.soma_diam, 3);
  EXPECT_EQ(neuron.soma_length, 7);
  EXPECT_EQ(neuron.soma_area, 0);
}

}  // namespace
}  // namespace arborix
