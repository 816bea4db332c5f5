#include "diagram/diagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

struct Built {
  int status{};
  std::string errors;
  std::optional<Diagram> chain;
};

// A LORMA-family cell with the counts and tables the build reads.
struct Cell {
  Morphology neuron;
  Model model;
  Options options;
  LormaLists& lists = model.lorma;
};

void prepare(Cell& cell, int n_segments, int n_branches) {
  cell.neuron.input_name = "cell";
  cell.options.output_syntax = OutputSyntax::lorma;
  cell.model.n_segments = n_segments;
  cell.neuron.n_branches = n_branches;
  cell.neuron.soma_length = 10;
  cell.neuron.soma_diam = 8;
}

Built build(const Cell& cell) {
  Built built;
  const testing::Failure failure = testing::failure_of(
      [&] { built.chain = build_output_diagram(cell.neuron, cell.model, cell.options); });
  built.status = failure.status;
  built.errors = failure.message;
  return built;
}

struct Placed {
  int con_L;
  double con_x;
  int y;
  double lbl_x;
};

void expect_branch(const DiagramBranch& b, const Placed& want) {
  EXPECT_EQ(b.con_L, want.con_L) << b.label;
  EXPECT_EQ(b.con_x, want.con_x) << b.label;
  EXPECT_EQ(b.y, want.y) << b.label;
  EXPECT_EQ(b.lbl_x, want.lbl_x) << b.label;
}

TEST(BuildOutputDiagram, KalvenOutputBuildsNothing) {
  Cell cell;
  prepare(cell, 5, 1);
  cell.options.output_syntax = OutputSyntax::kalven;
  cell.lists.fcbs_args = {{1, 4, 0}};
  const Built built = build(cell);
  EXPECT_EQ(built.status, 0);
  EXPECT_FALSE(built.chain.has_value());
}

TEST(BuildOutputDiagram, NoNeuritesLeavesTheSomaAlone) {
  Cell cell;
  prepare(cell, 1, 0);
  const Built built = build(cell);
  ASSERT_EQ(built.status, 0);
  ASSERT_TRUE(built.chain.has_value());
  const Diagram& d = *built.chain;
  EXPECT_EQ(d.description, "translation of cell ; 1 segments; accuracy 1");
  EXPECT_EQ(d.segment_count, 1);
  EXPECT_EQ(d.branch_count, 0);
  ASSERT_EQ(d.segments.size(), 1u);
  EXPECT_EQ(d.segments[0].dx, 10);
  EXPECT_EQ(d.segments[0].diam, 8);
  EXPECT_EQ(d.segments[0].x_start, 0);
  EXPECT_EQ(d.segments[0].y_start, 0);
  EXPECT_EQ(d.y_max, 1);
  EXPECT_EQ(d.x_max, 0.0);
  EXPECT_EQ(d.distal_branch, 0);
  EXPECT_EQ(d.diam_max, 0.0);
  EXPECT_EQ(d.diam_min, 8);
}

// Path A (1-4) with two side branches on its segment 3, B (5) and C (6-9), then a second
// tree E (10-11) on the soma.
TEST(BuildOutputDiagram, LaysOutRowsDepthFirstAndChainsConnectors) {
  Cell cell;
  prepare(cell, 12, 4);
  cell.lists.fcbs_args = {{1, 4, 0}, {5, 5, 3}, {6, 9, 3}, {10, 11, 0}};
  cell.lists.dx_intervals = {{1, 4, 10}, {5, 5, 5}, {6, 9, 2}, {10, 11, 3}};
  const Built built = build(cell);
  ASSERT_EQ(built.status, 0);
  const Diagram& d = *built.chain;
  ASSERT_EQ(d.branches.size(), 4u);
  EXPECT_EQ(d.branches[0].label, " 1-4");
  EXPECT_EQ(d.branches[1].label, " 5");
  EXPECT_EQ(d.branches[2].label, " 6-9");
  EXPECT_EQ(d.branches[3].label, " 10-11");
  expect_branch(d.branches[0], {1, 10, 1, 50});
  expect_branch(d.branches[1], {1, 40, 2, 45});
  expect_branch(d.branches[2], {1, 40, 3, 48});  // hangs from B's row, not A's
  expect_branch(d.branches[3], {5, 10, 6, 16});  // hangs from A's row
  const std::vector<double> x_start = {0, 10, 20, 30, 40, 40, 40, 42, 44, 46, 10, 13};
  const std::vector<int> y_start = {0, 1, 1, 1, 1, 2, 3, 3, 3, 3, 6, 6};
  for (std::size_t i = 0; i < x_start.size(); ++i) {
    EXPECT_EQ(d.segments[i].index, static_cast<int>(i));
    EXPECT_EQ(d.segments[i].x_start, x_start[i]) << i;
    EXPECT_EQ(d.segments[i].y_start, y_start[i]) << i;
    EXPECT_EQ(d.segments[i].filled, 0);
    EXPECT_EQ(d.segments[i].open, 0);
    EXPECT_EQ(d.segments[i].filled_size, 1.0);
    EXPECT_EQ(d.segments[i].open_size, 1.0);
  }
  EXPECT_EQ(d.y_max, 7);
  EXPECT_EQ(d.x_max, 50);
  EXPECT_EQ(d.distal_branch, 0);
}

TEST(BuildOutputDiagram, SettingsAreTheDefaultsWithTheDestinations) {
  Cell cell;
  prepare(cell, 2, 1);
  cell.options.accuracy = Accuracy::entire_branch;
  cell.lists.fcbs_args = {{1, 1, 0}};
  EXPECT_EQ(build(cell).chain->destinations, kToFig);
  cell.options.to_graph = true;
  const std::optional<Diagram> chain = build(cell).chain;
  EXPECT_EQ(chain->scalebar_length, 100);
  EXPECT_EQ(chain->segment_separation, 2);
  EXPECT_EQ(chain->destinations, kToFig | kToGraph);
  EXPECT_EQ(chain->tag_separation, 0.5);
  EXPECT_EQ(chain->from_digitized, 0);
  EXPECT_EQ(chain->description, "translation of cell ; 2 segments; accuracy 0");
}

struct DiameterCase {
  DiamInterval run;
  std::vector<double> want;  // segments 1 to 4
};

TEST(BuildOutputDiagram, DiameterRunsTakeTheirFourForms) {
  const DiameterCase cases[] = {
      {{1, 1, 3, 5}, {4, 0, 0, 0}},        // one segment: the mean
      {{1, 2, 3, 5}, {3, 5, 0, 0}},        // two segments: both ends as they are
      {{1, 4, 2, 2}, {2, 2, 2, 2}},        // equal ends: constant
      {{1, 4, 1, 2.5}, {1, 1.5, 2, 2.5}},  // linear in the segment number
  };
  for (const DiameterCase& c : cases) {
    Cell cell;
    prepare(cell, 5, 1);
    cell.lists.fcbs_args = {{1, 4, 0}};
    cell.lists.diam_intervals = {c.run};
    const Built built = build(cell);
    ASSERT_EQ(built.status, 0);
    EXPECT_EQ(built.chain->segments[0].diam, 8);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(built.chain->segments[i + 1].diam, c.want[i]) << c.run.first << "-" << c.run.last;
    }
  }
}

TEST(BuildOutputDiagram, SomaDiameterCountsForTheMinimumOnly) {
  for (const double soma : {0.5, 20.0}) {
    Cell cell;
    prepare(cell, 3, 1);
    cell.neuron.soma_diam = soma;
    cell.lists.fcbs_args = {{1, 2, 0}};
    cell.lists.diam_intervals = {{1, 2, 2, 3}};
    const Built built = build(cell);
    EXPECT_EQ(built.chain->diam_min, soma < 2 ? soma : 2);
    EXPECT_EQ(built.chain->diam_max, 3);
  }
}

TEST(BuildOutputDiagram, FirstOfEquallyDistalBranchesWins) {
  Cell cell;
  prepare(cell, 4, 3);
  cell.lists.fcbs_args = {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}};
  cell.lists.dx_intervals = {{1, 1, 5}, {2, 3, 20}};
  const Built built = build(cell);
  EXPECT_EQ(built.chain->x_max, 30);
  EXPECT_EQ(built.chain->distal_branch, 1);
}

TEST(BuildOutputDiagram, BranchOutsideItsTreeIsAConnectivityError) {
  Cell cell;
  prepare(cell, 7, 4);
  // 6 starts on segment 4, which lies on the first tree, not on the tree just laid out.
  cell.lists.fcbs_args = {{1, 2, 0}, {3, 4, 2}, {5, 5, 0}, {6, 6, 4}};
  cell.lists.dx_intervals = {{1, 6, 1}};
  const Built built = build(cell);
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.errors, "connectivity error at branch  6\n");
}

TEST(BuildOutputDiagram, BranchCountNeverExceedsThePathTable) {
  Cell cell;
  prepare(cell, 5, 3);
  cell.lists.fcbs_args = {{1, 4, 0}};
  cell.lists.dx_intervals = {{1, 4, 1}};
  Built built = build(cell);
  ASSERT_EQ(built.status, 0);
  EXPECT_EQ(built.chain->branch_count, 1);
  EXPECT_EQ(built.chain->branches.size(), 1u);

  cell.neuron.n_branches = 1;
  cell.lists.fcbs_args = {{1, 2, 0}, {3, 4, 0}};
  built = build(cell);
  EXPECT_EQ(built.chain->branch_count, 1);
  EXPECT_EQ(built.chain->y_max, 2);
}

TEST(BuildOutputDiagram, IndicesOutsideTheSegmentListAreIgnored) {
  Cell cell;
  prepare(cell, 3, 1);
  cell.lists.fcbs_args = {{1, 5, 0}};
  cell.lists.dx_intervals = {{1, 5, 2}};
  cell.lists.diam_intervals = {{1, 5, 1, 5}};
  const Built built = build(cell);
  ASSERT_EQ(built.status, 0);
  EXPECT_EQ(built.chain->branches[0].lbl_x, 14);
  EXPECT_EQ(built.chain->x_max, 0.0);  // its last segment is not in the diagram
}

}  // namespace
}  // namespace arborix

namespace arborix {
namespace {

// Side branches on every segment of one long path come from the far end back, each
// starting further left than all before it: the connector rule must not rescan them.
TEST(BuildOutputDiagram, ManySideBranchesOnOnePathLayOutInLinearTime) {
  constexpr int kSides = 200000;
  const auto started = std::chrono::steady_clock::now();
  Cell cell;
  prepare(cell, 2 * kSides + 1, kSides + 1);
  cell.lists.fcbs_args.push_back({1, kSides, 0});
  cell.lists.dx_intervals.push_back({1, kSides, 1.0});
  for (int j = 1; j <= kSides; ++j) {
    const int index = kSides + j;
    cell.lists.fcbs_args.push_back({index, index, kSides - j + 1});
    cell.lists.dx_intervals.push_back({index, index, 1.0});
  }
  const Built built = build(cell);
  // About 50 ms in a release build and 300 ms under the sanitizers; a layout quadratic in the
  // side branches takes minutes. The bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_EQ(built.status, 0) << built.errors;
  const auto& branches = built.chain->branches;
  // Each hangs from the path's row 1, below the side branches placed before it.
  for (const int j : {1, 2, 500, kSides}) {
    const DiagramBranch& b = branches[static_cast<std::size_t>(j)];
    EXPECT_EQ(b.y, 1 + j);
    EXPECT_EQ(b.con_L, j);
    EXPECT_EQ(b.con_x, 10.0 + kSides - j + 1);
  }
}

// The connector rule against its literal statement, on many random trees.
TEST(BuildOutputDiagram, ConnectorsHangFromTheNearestEarlierBranchAtTheSameX) {
  std::uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int trial = 0; trial < 200; ++trial) {
    // Paths in list order, each attaching to a segment of an earlier one, or to the soma;
    // a path's children follow it directly, as in the translation's order.
    Cell cell;
    int index = 1;
    std::vector<std::pair<int, int>> open;  // [first, last] of paths still taking children
    const int n_paths = 1 + next(12);
    for (int k = 0; k < n_paths; ++k) {
      while (!open.empty() && next(3) == 0) open.pop_back();
      const int length = 1 + next(3);
      int root = 0;
      if (!open.empty())
        root = open.back().first + next(open.back().second - open.back().first + 1);
      cell.lists.fcbs_args.push_back({index, index + length - 1, root});
      cell.lists.dx_intervals.push_back({index, index + length - 1, 1.0 + next(2)});
      open.push_back({index, index + length - 1});
      index += length;
    }
    prepare(cell, index, n_paths);
    const Built built = build(cell);
    ASSERT_EQ(built.status, 0) << built.errors;
    const auto& b = built.chain->branches;
    for (std::size_t k = 0; k < b.size(); ++k) {
      int start_row = 0;  // the soma's row, or the row of the path it starts on
      for (std::size_t j = 0; j < k; ++j) {
        if (b[k].root >= b[j].first && b[k].root <= b[j].last) start_row = b[j].y;
      }
      for (std::size_t j = k; j-- > 0;) {
        if (b[j].con_x > b[k].con_x) continue;
        if (b[j].con_x == b[k].con_x) start_row = b[j].y;
        break;
      }
      EXPECT_EQ(b[k].con_L, b[k].y - start_row) << trial << " " << k;
    }
  }
}

}  // namespace
}  // namespace arborix
