#include "translate/lorma_division.h"

#include <gtest/gtest.h>

#include <vector>

#include "morph/tree_builder.h"
#include "translate/branches.h"

namespace arborix {

// Internal linkage, yet found by argument-dependent lookup from the gtest macros.
static bool operator==(const FcbsArg& a, const FcbsArg& b) {
  return a.first == b.first && a.last == b.last && a.root == b.root;
}
static bool operator==(const DxInterval& a, const DxInterval& b) {
  return a.first == b.first && a.last == b.last && a.dx == b.dx;
}
static bool operator==(const DiamInterval& a, const DiamInterval& b) {
  return a.first == b.first && a.last == b.last && a.first_diam == b.first_diam &&
         a.last_diam == b.last_diam;
}
static void PrintTo(const FcbsArg& a, std::ostream* os) {
  *os << "{" << a.first << ", " << a.last << ", " << a.root << "}";
}
static void PrintTo(const DxInterval& a, std::ostream* os) {
  *os << "{" << a.first << ", " << a.last << ", " << a.dx << "}";
}
static void PrintTo(const DiamInterval& a, std::ostream* os) {
  *os << "{" << a.first << ", " << a.last << ", " << a.first_diam << ", " << a.last_diam << "}";
}

namespace {

constexpr Accuracy kWholePath = Accuracy::entire_branch;
constexpr Accuracy kBetweenBranchPoints = Accuracy::branch_points;
constexpr Accuracy kBetweenPoints = Accuracy::points;

// Builds trees point by point; every point is placed by its coordinates, so each length
// is the distance from the parent.
class Cell {
 public:
  Cell(Accuracy accuracy, double limit) : accuracy_(accuracy), limit_(limit) {}

  TreePoint* root(double x, double y, double diam) {
    trees_.root(++number_, {x, y, 0}, diam);
    return trees_.current();
  }

  TreePoint* add(TreePoint* parent, double x, double y, double diam) {
    trees_.resume_at(parent);
    trees_.child(++number_, {x, y, 0}, diam);
    return trees_.current();
  }

  int divide() {
    model = Model{};
    translate_lorma(neuron, accuracy_, SegmentBound{limit_, 0}, model);
    return model.n_segments;
  }
  int index(const TreePoint* p) const { return model.lorma_index(*p); }

  Morphology neuron;
  Model model;
  const LormaLists& lists = model.lorma;

 private:
  Accuracy accuracy_;
  double limit_;
  TreeBuilder trees_{neuron};
  int number_{};
};

using Fcbs = std::vector<FcbsArg>;
using Dx = std::vector<DxInterval>;
using Diam = std::vector<DiamInterval>;

TEST(LormaDivision, UnbranchedNeuriteInEqualIntervals) {
  Cell cell(kWholePath, 30);
  TreePoint* r = cell.root(0, 0, 2);
  TreePoint* a = cell.add(r, 20, 0, 2);
  TreePoint* b = cell.add(a, 50, 0, 2);
  TreePoint* c = cell.add(b, 100, 0, 2);

  EXPECT_EQ(cell.divide(), 5);
  EXPECT_EQ(cell.model.n_segments, 5);
  EXPECT_EQ(cell.lists.dx_intervals, (Dx{{1, 4, 25}}));
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 4, 0}}));
  EXPECT_EQ(cell.index(r), 0);
  EXPECT_EQ(cell.index(a), 1);
  EXPECT_EQ(cell.index(b), 3) << "a point on a boundary lies in the later interval";
  EXPECT_EQ(cell.index(c), 4);
}

TEST(LormaDivision, BoundaryPointsInTheLaterIntervalInSpiteOfRounding) {
  // Points at k * 0.1 um: the segments add up to a little more than 0.3, so dx is a little
  // more than the 0.1 um of the first point, which lies on the first boundary.
  Cell cell(kWholePath, 0.11);
  TreePoint* a = cell.add(cell.root(0, 0, 1), 1 * 0.1, 0, 1);
  TreePoint* b = cell.add(a, 2 * 0.1, 0, 1);
  TreePoint* c = cell.add(b, 3 * 0.1, 0, 1);
  cell.divide();
  ASSERT_EQ(cell.lists.dx_intervals.size(), 1u);
  EXPECT_EQ(cell.lists.dx_intervals[0].last, 3);
  EXPECT_EQ(cell.index(a), 2);
  EXPECT_EQ(cell.index(b), 3);
  EXPECT_EQ(cell.index(c), 3);
}

TEST(LormaDivision, CylinderMergesIntoOneDiameterRun) {
  // Digitized points on and off the interval boundaries (dx 25).
  const std::vector<std::vector<double>> layouts = {
      {100}, {40, 100}, {10, 25, 33, 50, 61, 87, 100}, {5, 95, 100}};
  for (const auto& xs : layouts) {
    Cell cell(kWholePath, 30);
    TreePoint* p = cell.root(0, 0, 2);
    for (const double x : xs) p = cell.add(p, x, 0, 2);
    cell.divide();
    EXPECT_EQ(cell.lists.diam_intervals, (Diam{{1, 4, 2, 2}})) << xs.size() << " points";
  }
}

TEST(LormaDivision, TaperWithinOneSegmentIsOneLinearRun) {
  Cell cell(kWholePath, 30);
  cell.add(cell.root(0, 0, 4), 100, 0, 2);
  cell.divide();
  EXPECT_EQ(cell.lists.diam_intervals, (Diam{{1, 4, 3.75, 2.25}}));
}

TEST(LormaDivision, IntervalAcrossTwoSegmentsHasItsOwnMean) {
  // A cylinder of diameter 2 up to 40 um, then widening to 4 at 100 um: interval 2
  // (25 to 50 um) straddles the point at 40 and does not merge into {1, 1, 2, 2}, since
  // its mean is not 2.
  Cell cell(kWholePath, 30);
  cell.add(cell.add(cell.root(0, 0, 2), 40, 0, 2), 100, 0, 4);
  cell.divide();
  const Diam& d = cell.lists.diam_intervals;
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], (DiamInterval{1, 1, 2, 2}));
  EXPECT_EQ(d[1].first, 2);
  EXPECT_EQ(d[1].last, 2);
  EXPECT_DOUBLE_EQ(d[1].first_diam, 31.0 / 15);
  EXPECT_EQ(d[1].first_diam, d[1].last_diam);
  EXPECT_EQ(d[2].first, 3);
  EXPECT_EQ(d[2].last, 4);
  EXPECT_DOUBLE_EQ(d[2].first_diam, 2.75);
  EXPECT_DOUBLE_EQ(d[2].last_diam, 43.0 / 12);
}

TEST(LormaDivision, ZeroDiametersNeverMerge) {
  Cell cell(kWholePath, 30);
  cell.add(cell.add(cell.root(0, 0, 0), 40, 0, 0), 100, 0, 0);
  cell.divide();
  EXPECT_EQ(cell.lists.diam_intervals, (Diam{{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 4, 0, 0}}));
}

TEST(LormaDivision, BifurcationByAccuracy) {
  // root -> a (10 um) -> b (30 um) on the main path; a side branch c leaves a (20 um).
  struct Case {
    Accuracy accuracy;
    Fcbs fcbs;
    Dx dx;
    int a_index;
  };
  const Case cases[] = {
      // The branch point ends the first translation branch, so the side branch attaches
      // to the interval that ends there.
      {kBetweenBranchPoints, {{1, 3, 0}, {4, 5, 1}}, {{1, 1, 10}, {2, 3, 10}, {4, 5, 10}}, 1},
      // Over the whole path the branch point lies on a boundary: the later interval.
      {kWholePath, {{1, 3, 0}, {4, 5, 2}}, {{1, 3, 10}, {4, 5, 10}}, 2},
  };
  for (const Case& c : cases) {
    Cell cell(c.accuracy, 10);
    TreePoint* a = cell.add(cell.root(0, 0, 1), 10, 0, 1);
    TreePoint* b = cell.add(a, 30, 0, 1);
    TreePoint* side = cell.add(a, 10, 20, 1);
    EXPECT_EQ(cell.divide(), 6);
    EXPECT_EQ(cell.lists.fcbs_args, c.fcbs) << "accuracy " << static_cast<int>(c.accuracy);
    EXPECT_EQ(cell.lists.dx_intervals, c.dx) << "accuracy " << static_cast<int>(c.accuracy);
    EXPECT_EQ(cell.index(a), c.a_index);
    EXPECT_EQ(cell.index(b), 3);
    EXPECT_EQ(cell.index(side), 5);
  }
}

TEST(LormaDivision, SideBranchesFromTheTerminalPointBackDepthFirst) {
  // Main path root -> a -> b -> c; side branch a1 from a, side branch b1 from b, and b1
  // has its own side branch b2. Each path is 10 um long: one interval each.
  Cell cell(kWholePath, 100);
  TreePoint* a = cell.add(cell.root(0, 0, 1), 4, 0, 1);
  TreePoint* b = cell.add(a, 7, 0, 1);
  cell.add(b, 10, 0, 1);
  TreePoint* a1 = cell.add(a, 4, 10, 1);
  TreePoint* b1 = cell.add(b, 7, -5, 1);
  TreePoint* b1_end = cell.add(b1, 7, -10, 1);
  TreePoint* b2 = cell.add(b1, 17, -5, 1);

  EXPECT_EQ(cell.divide(), 5);
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 1, 0}, {2, 2, 1}, {3, 3, 2}, {4, 4, 1}}));
  EXPECT_EQ(cell.index(b1_end), 2);
  EXPECT_EQ(cell.index(b2), 3);
  EXPECT_EQ(cell.index(a1), 4);
}

TEST(LormaDivision, PrimaryNeuritesInTurnEachOnTheSoma) {
  Cell cell(kWholePath, 10);
  TreePoint* first = cell.add(cell.root(0, 0, 1), 20, 0, 1);
  TreePoint* second = cell.add(cell.root(0, 0, 1), -10, 0, 1);
  EXPECT_EQ(cell.divide(), 4);
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 2, 0}, {3, 3, 0}}));
  EXPECT_EQ(cell.index(first), 2);
  EXPECT_EQ(cell.index(second), 3);
}

TEST(LormaDivision, BetweenPointsEverySegmentHasItsOwnIntervals) {
  // Segments of 10, 0 and 45 um with limit 20: 1 interval, none, 3 of 15 um.
  Cell cell(kBetweenPoints, 20);
  TreePoint* a = cell.add(cell.root(0, 0, 1), 10, 0, 1);
  TreePoint* same = cell.add(a, 10, 0, 1);
  TreePoint* c = cell.add(same, 55, 0, 1);
  EXPECT_EQ(cell.divide(), 5);
  EXPECT_EQ(cell.lists.dx_intervals, (Dx{{1, 1, 10}, {2, 4, 15}}));
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 4, 0}}));
  EXPECT_EQ(cell.lists.diam_intervals, (Diam{{1, 4, 1, 1}}));
  EXPECT_EQ(cell.index(a), 1);
  EXPECT_EQ(cell.index(same), 1);
  EXPECT_EQ(cell.index(c), 4);
}

TEST(LormaDivision, ZeroLengthPathHandsOutNoIndexButItsSideBranchesAttach) {
  // Main path root -> a (10 um) -> b (40 um), limit 10: intervals 1 to 4, a in 2. From a
  // leaves a path s1 -> s2 of zero length; s1 carries a side branch t of 20 um.
  Cell cell(kWholePath, 10);
  TreePoint* a = cell.add(cell.root(0, 0, 1), 10, 0, 1);
  cell.add(a, 40, 0, 1);
  TreePoint* s1 = cell.add(a, 10, 0, 1);
  TreePoint* s2 = cell.add(s1, 10, 0, 1);
  TreePoint* t = cell.add(s1, 10, 20, 1);

  EXPECT_EQ(cell.divide(), 7);
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 4, 0}, {5, 6, 2}}));
  EXPECT_EQ(cell.lists.dx_intervals, (Dx{{1, 4, 10}, {5, 6, 10}}));
  EXPECT_EQ(cell.lists.diam_intervals, (Diam{{1, 6, 1, 1}}));
  EXPECT_EQ(cell.index(s1), 2);
  EXPECT_EQ(cell.index(s2), 2);
  EXPECT_EQ(cell.index(t), 6);
}

TEST(LormaDivision, ZeroLengthNeuriteIsLeftOut) {
  Cell cell(kBetweenBranchPoints, 10);
  TreePoint* p = cell.add(cell.root(5, 5, 1), 5, 5, 1);
  TreePoint* q = cell.add(cell.root(0, 0, 1), 10, 0, 1);
  EXPECT_EQ(cell.divide(), 2);
  EXPECT_EQ(cell.lists.fcbs_args, (Fcbs{{1, 1, 0}}));
  EXPECT_EQ(cell.index(p), 0);
  EXPECT_EQ(cell.index(q), 1);
}

TEST(LormaDivision, DeeplyNestedSideBranches) {
  // Every path q -> c fits in one interval and the next path leaves its q: path k gets
  // interval k + 1 and attaches to interval k.
  constexpr int kDepth = 100000;
  Cell cell(kWholePath, 1000);
  TreePoint* q = cell.add(cell.root(0, 0, 1), 1, 0, 1);
  for (int k = 0; k < kDepth; ++k) {
    cell.add(q, 1 + k, 2 + k, 1);
    q = cell.add(q, 2 + k, 1 + k, 1);
  }
  cell.add(q, 3 + kDepth, 1 + kDepth, 1);

  EXPECT_EQ(cell.divide(), kDepth + 2);
  const Fcbs& fcbs = cell.lists.fcbs_args;
  ASSERT_EQ(fcbs.size(), static_cast<std::size_t>(kDepth + 1));
  for (int k = 0; k <= kDepth; ++k) {
    ASSERT_EQ(fcbs[k], (FcbsArg{k + 1, k + 1, k})) << "path " << k;
  }
}

TEST(LormaDivision, DiameterRunsMergeOnlyWhenConstantAndClose) {
  EXPECT_TRUE(diameters_close(2, 2));
  EXPECT_TRUE(diameters_close(1, 1 + 2e-15));
  EXPECT_FALSE(diameters_close(1, 1 + 8e-15));
  EXPECT_FALSE(diameters_close(0, 0));

  LormaLists lists;
  add_diam_interval(1, 2, 2, 2, lists);
  add_diam_interval(3, 3, 2 + 2e-15, 2 + 2e-15, lists);  // close: extends, takes the new value
  add_diam_interval(4, 6, 2, 2.5, lists);                // tapers: a run of its own
  add_diam_interval(7, 7, 2.5, 2.5, lists);              // not close to both ends
  add_diam_interval(8, 9, 2.5, 2.5, lists);              // constant and close
  EXPECT_EQ(lists.diam_intervals,
            (Diam{{1, 3, 2 + 2e-15, 2 + 2e-15}, {4, 6, 2, 2.5}, {7, 9, 2.5, 2.5}}));
}

}  // namespace
}  // namespace arborix
