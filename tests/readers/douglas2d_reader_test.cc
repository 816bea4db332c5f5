/*
 * Checks how cell descriptions written as column-aligned segment lines become a tree of points
 * laid out in a plane. The tests build such text with segment(), pass it through testing::load()
 * into a Morphology, then follow the child, branch and parent links or compare the warning and
 * error text. Lengths and diameters come out multiplied by 10000, so 0.002 in the text is 20 in
 * the result. The layout is checked against worked ordinates and against a recursive reference run
 * on random trees. Two further tests use very large trees to expose deep recursion and repeated
 * scanning.
 */
#include "readers/douglas2d_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "morph/soma.h"
#include "support/test_support.h"

namespace arborix {
namespace {

constexpr std::string_view kHeader = "branchID br.ord. seglth segdiam term\n";

// A data line: the identifier from column 1, the length from column 32, the diameter from
// column 41 and the type from column 51 (a two-letter type is left at the line's end).
std::string segment(std::string_view id, std::string_view length, std::string_view diam,
                    std::string_view type) {
  std::string line(id);
  line.resize(31, ' ');
  line += length;
  line.resize(40, ' ');
  line += diam;
  line.resize(50, ' ');
  line += type;
  return line + "\n";
}

// Soma diameter 10, length 20.
const std::string kSoma = segment("0", "0.002", "0.001", "som");

struct Expected {
  int number;
  double x, y, length, diam;
  const char* type;
};

// A failed ASSERT_NE leaves only this helper, and the calling test goes on. SCOPED_TRACE adds the
// expected point number to a failure, since many calls share these lines.
void expect_point(const TreePoint* p, const Expected& e) {
  ASSERT_NE(p, nullptr);
  SCOPED_TRACE(e.number);
  EXPECT_EQ(p->point_number, e.number);
  EXPECT_DOUBLE_EQ(p->x, e.x);
  EXPECT_DOUBLE_EQ(p->y, e.y);
  EXPECT_EQ(p->z, 0.0);
  EXPECT_DOUBLE_EQ(p->length, e.length);
  EXPECT_DOUBLE_EQ(p->diam, e.diam);
  EXPECT_EQ(p->spine, std::string_view(e.type) == "SB");  // the one identifier that matters
}

// Segment 1 is a branch point of length 50 and diameter 2. Segment 2 continues from its end and,
// once "ne" has ended that branch, segment 3 leaves the same end as a side branch.
TEST(Douglas2dReader, MakesTwoPointsPerSegmentAndLaysThemOut) {
  Morphology n;
  std::string errors;
  const std::string text = std::string(kHeader) + kSoma + segment("1", "0.005", "0.0002", "bp ") +
                           segment("2", "0.003", "0.0001", "ne") +
                           segment("3", "0.004", "0.00015", "ne") + "end 1 1 1 1 \n";
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(n.input_syntax, InputSyntax::douglas2d);
  EXPECT_EQ(n.n_tree_points, 6);
  EXPECT_EQ(n.n_branches, 2);
  EXPECT_EQ(n.tree_store.size(), 6u);

  const TreePoint* root = n.trees;
  // A negative number is a segment's start and the positive one its end. The first tree starts at
  // the far end of the soma, x = 20, and one step above the soma diameter: 10 + 1.2 * 2 / 2 =
  // 11.2.
  expect_point(root, {-1, 20, 11.2, 0, 2, ""});
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->branch, nullptr);
  const TreePoint* end1 = root->child;
  expect_point(end1, {1, 70, 11.2, 50, 2, "1"});
  expect_point(end1->child, {-2, 70, 11.2, 0, 1, "2"});
  expect_point(end1->child->child, {2, 100, 11.2, 30, 1, "2"});
  EXPECT_EQ(end1->child->child->child, nullptr);
  // The side branch rises by 1.2 times half the main chain's diameter 2, not its own 1.5.
  expect_point(end1->branch, {-3, 70, 12.4, 0, 1.5, "3"});
  expect_point(end1->branch->child, {3, 110, 12.4, 40, 1.5, "3"});
  EXPECT_EQ(end1->branch->parent, end1);
  EXPECT_EQ(end1->branch->child->child, nullptr);

  // The soma becomes a cylinder along x from 0 to 20, raised by its radius 5. Its area is the side
  // alone, pi * 10 * 20, without the end discs.
  ASSERT_EQ(n.n_soma_points(), 2);
  EXPECT_EQ(n.soma_points[0].x, 0.0);
  EXPECT_EQ(n.soma_points[0].y, 5.0);
  EXPECT_EQ(n.soma_points[0].z, 0.0);
  EXPECT_EQ(n.soma_points[0].diam, 10.0);
  EXPECT_EQ(n.soma_points[1].x, 20.0);
  EXPECT_EQ(n.soma_points[1].y, 5.0);
  EXPECT_EQ(n.soma_points[1].diam, 10.0);
  EXPECT_EQ(n.soma_first, 0);
  EXPECT_EQ(n.soma_last, 0);
  EXPECT_DOUBLE_EQ(n.soma_diam, 10.0);
  EXPECT_DOUBLE_EQ(n.soma_length, 20.0);
  EXPECT_DOUBLE_EQ(n.soma_area, 200 * std::numbers::pi);
}

// A side branch's ordinate step is the widest diameter from its branch point down the chain
// it leaves (that chain's last point left out), not above the branch point nor its own.
TEST(Douglas2dReader, SideBranchWidthIsTheChainBelowItsBranchPoint) {
  Morphology n;
  std::string errors;
  const std::string text = std::string(kHeader) + kSoma + segment("1", "0.001", "0.0005", "bp") +
                           segment("2", "0.001", "0.0001", "bp") +
                           segment("3", "0.001", "0.0002", "ne") +
                           segment("4", "0.001", "0.0007", "ne") +
                           segment("5", "0.001", "0.00005", "ne") + "end 1 1 1 1 \n";
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  // The main chain's widest diameter is 5, giving 10 + 3 = 13. From end 2 down only 1 and 2 count,
  // giving 14.2, and from end 1 down 5 counts again, giving 17.2. Side branches are placed from
  // the tip back, so the one at end 2 takes its step before the one at end 1.
  const double main = 10 + 1.2 * 5 / 2.0;
  const double at_2 = main + 1.2 * 2 / 2.0;
  const double at_1 = at_2 + 1.2 * 5 / 2.0;
  const TreePoint* end1 = n.trees->child;
  const TreePoint* end2 = end1->child->child;
  EXPECT_DOUBLE_EQ(n.trees->y, main);
  EXPECT_DOUBLE_EQ(end1->y, main);
  EXPECT_DOUBLE_EQ(end2->y, main);
  EXPECT_DOUBLE_EQ(end2->child->child->y, main);
  EXPECT_EQ(end2->branch->child->point_number, 4);
  EXPECT_DOUBLE_EQ(end2->branch->child->y, at_2);
  EXPECT_EQ(end1->branch->child->point_number, 5);
  EXPECT_DOUBLE_EQ(end1->branch->child->y, at_1);
  EXPECT_DOUBLE_EQ(end1->branch->child->x, 40);
}

// The types ne, mae, tae and bae each end a branch. With no branch point parked, the next segment
// has nothing to leave from and begins a tree of its own.
TEST(Douglas2dReader, AnEmptiedStackStartsTheNextTreeAtTheNextOrdinate) {
  Morphology n;
  std::string errors;
  const std::string text = std::string(kHeader) + kSoma + segment("1", "0.001", "0.0002", "ne") +
                           segment("2", "0.003", "0.0004", "mae") +
                           segment("3", "0.001", "0.0001", "tae") +
                           segment("4", "0.001", "0.0001", "bae") + "end 1 1 1 1 \n";
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_tree_points, 8);
  EXPECT_EQ(n.n_branches, 4);
  const TreePoint* first = n.trees;
  ASSERT_NE(first->branch, nullptr);
  // Roots are chained through branch, so on a root this link leads to the next tree and not to a
  // side branch.
  const TreePoint* second = first->branch;
  expect_point(first, {-1, 20, 10 + 1.2, 0, 2, ""});
  expect_point(first->child, {1, 30, 10 + 1.2, 10, 2, "1"});
  expect_point(second, {-2, 20, 10 + 1.2 + 2.4, 0, 4, ""});
  expect_point(second->child, {2, 50, 10 + 1.2 + 2.4, 30, 4, "2"});
  EXPECT_EQ(second->child->child, nullptr);
  EXPECT_EQ(second->branch->point_number, -3);
  EXPECT_EQ(second->branch->branch->point_number, -4);
}

// A segment whose identifier (the text before the first blank) is "SB" is a spine.
TEST(Douglas2dReader, IdentifierSbMarksASpineSegment) {
  Morphology n;
  std::string errors;
  // The identifiers read here are "SB", an empty one, "SB.2", "SB" and "SB" with a tab. Only the
  // first and fourth match: a leading blank leaves nothing before it, and a tab does not count as
  // a blank.
  const std::string text =
      std::string(kHeader) + kSoma + segment("SB", "0.001", "0.0002", "bp") +
      segment(" SB", "0.001", "0.0002", "ne") + segment("SB.2", "0.001", "0.0002", "bp") +
      segment("SB 2", "0.001", "0.0002", "ne") + segment("SB\t", "0.001", "0.0002", "ne");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  const TreePoint* end1 = n.trees->child;
  // The root stays unmarked although its segment is a spine, whereas segment 4, which does not
  // begin a tree, has both its start and its end marked.
  EXPECT_FALSE(n.trees->spine);
  EXPECT_TRUE(end1->spine);
  EXPECT_FALSE(end1->child->spine);
  EXPECT_FALSE(end1->child->child->spine);
  const TreePoint* start3 = end1->branch;
  EXPECT_FALSE(start3->spine);
  EXPECT_FALSE(start3->child->spine);
  EXPECT_TRUE(start3->child->child->spine);
  EXPECT_TRUE(start3->child->child->child->spine);
  EXPECT_FALSE(start3->child->branch->spine);
}

TEST(Douglas2dReader, EndsAtTheEndMarkerWithItsFinalBlank) {
  Morphology n;
  std::string errors;
  const std::string text = std::string(kHeader) + kSoma + segment("1", "0.001", "0.0002", "ne") +
                           "end 1 1 1 1 \n" + "this is not read\n";
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_tree_points, 2);
}

// A chain is written as branch points that stay parked, so a tree counts as open at the end
// only when its last branch has no end, or the end marker is missing after it.
TEST(Douglas2dReader, ATreeLeftOpenAtTheEndWarns) {
  const std::string open =
      "arborix: WARNING: cell: neurite 1, begun in line 3, is still open at the end of the "
      "input\n";
  // After the final "ne" both branch points of this chain are still parked, each without its side
  // branch. The end marker accepts that; without the marker the parked points make the tree count
  // as open.
  const std::string chain = segment("1", "0.001", "0.0002", "bp ") +
                            segment("2", "0.001", "0.0002", "bp ") +
                            segment("3", "0.001", "0.0002", "ne ");
  const std::string ended = segment("1", "0.001", "0.0002", "ne ");
  const std::string unended = segment("1", "0.001", "0.0002", "bp ");
  struct Case {
    const char* what;
    std::string segments;
    std::string warnings;
  };
  for (const Case& c :
       {Case{"a chain and the end marker", chain + "end 1 1 1 1 \n", ""},
        Case{"a last branch without its end", unended + "end 1 1 1 1 \n", open},
        Case{"a complete tree, no end marker", ended, ""},
        Case{"a chain and no end marker", chain, open}, Case{"no tree at all", "", ""}}) {
    SCOPED_TRACE(c.what);
    Morphology n;
    std::string errors;
    ASSERT_EQ(testing::load(n, std::string(kHeader) + kSoma + c.segments, &errors), 0);
    EXPECT_EQ(errors, c.warnings);
  }
}

TEST(Douglas2dReader, ReadsDosLinesAndAFinalLineWithoutLineEnd) {
  Morphology n;
  std::string errors;
  std::string text = "a cell\r\nbranchID br.ord. seglth segdiam term\r\n" + kSoma +
                     segment("1", "0.001", "0.0002", "bp") + segment("2", "0.002", "0.0002", "ne");
  // Inserting a carriage return moves the line feed one place on, so a step of 2 lands just past
  // it. The check for an existing one keeps the first two lines from getting a second.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    if (at == 0 || text[at - 1] != '\r') text.insert(at, "\r");
  }
  text += segment("3", "0.003", "0.0002", "ne");
  text.pop_back();
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_tree_points, 6);
  EXPECT_EQ(n.n_branches, 2);
  EXPECT_EQ(n.trees->child->branch->child->point_number, 3);
  EXPECT_FALSE(n.trees->child->branch->child->spine);
  EXPECT_EQ(n.description, "a cell\n");
}

TEST(Douglas2dReader, Rejections) {
  const std::string soma_then = std::string(kHeader) + kSoma;
  const std::string long_text(1000, 'x');
  // The type shown is what stands in columns 51 to 53, so a line that stops short of them, the end
  // marker without its last blank included, is reported as three blanks. The length 1e305 can be
  // read, but times 10000 it exceeds the largest double, about 1.8e308.
  testing::expect_rejected({
      {"no data line", std::string(kHeader) + "\n branch data follow\n",
       "read_rd_neuron: error reading cell at line 3\n"},
      {"header only", "one\n" + std::string(kHeader),
       "read_rd_neuron: error reading cell at line 2\n"},
      {"first data line not som", std::string(kHeader) + segment("1", "0.001", "0.0002", "bp "),
       "cell: invalid point type |bp | in line 2\n"},
      {"second som", soma_then + kSoma, "cell: invalid point type |som| in line 3\n"},
      {"upper-case type", soma_then + segment("1", "0.001", "0.0002", "NE "),
       "cell: invalid point type |NE | in line 3\n"},
      {"short line", soma_then + "1 0.001 0.0002 ne\n",
       "cell: invalid point type |   | in line 3\n"},
      {"blank line", soma_then + "\n", "cell: invalid point type |   | in line 3\n"},
      {"end marker without its final blank", soma_then + "end 1 1 1 1\n",
       "cell: invalid point type |   | in line 3\n"},
      {"long lines count once",
       long_text + "\n" + std::string(kHeader) + long_text + "\n" + kSoma + "\n",
       "cell: invalid point type |   | in line 5\n"},
      {"overflowing length", soma_then + segment("1", "1e999", "0.0002", "ne"),
       "cell: invalid number in line 3\n"},
      {"length beyond range once converted", soma_then + segment("1", "1e305", "0.0002", "ne"),
       "cell: invalid number in line 3\n"},
      {"diameter not a number", soma_then + segment("1", "0.001", "nan", "ne"),
       "cell: invalid number in line 3\n"},
      {"soma diameter infinite", std::string(kHeader) + segment("0", "0.001", "-inf", "som"),
       "cell: invalid number in line 2\n"},
  });
}

// The design's recursive layout, done literally (its width scan rescans the chain below a
// branch point for every side branch): the reference that the reader's layout must match
// bit for bit.
void reference_layout_branch(TreePoint* n, double x0, double& y) {
  double a = 0;
  for (const TreePoint* p = n->parent; p->child != nullptr; p = p->child) {
    if (p->diam > a) a = p->diam;
  }
  const double b = y + 1.2 * a / 2.0;
  y = b;
  n->parent->x = x0;
  TreePoint* q = n;
  for (;;) {
    q->x = q->parent->x + q->length;
    if (q->child == nullptr) break;
    q = q->child;
  }
  // Walks back from the tip to n and stops at n's parent, which reaches n through child in a
  // tree's first branch and through branch in a side branch.
  while (q->child != n && q->branch != n) {
    if (q->branch != nullptr) reference_layout_branch(q->branch, q->x, y);
    q = q->parent;
  }
  // For a side branch this gives the branch point the side branch's ordinate for a while; the
  // caller's own last loop, which runs after its side branches, puts the right one back.
  n->parent->y = b;
  for (TreePoint* p = n; p != nullptr; p = p->child) p->y = b;
}

TEST(Douglas2dReader, LayoutMatchesTheLiteralRecursiveLayout) {
  const char* diameters[] = {"0.0001", "0.0003", "0.00025", "0.0007", "0.0002", "0.00045"};
  const char* lengths[] = {"0.001", "0.0025", "0.0003", "0.004"};
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string text = std::string(kHeader) + segment("0", "0.0021", "0.0013", "som");
    for (int i = 0; i < 3000; ++i) {
      text += segment(std::to_string(i), lengths[random() % 4], diameters[random() % 6],
                      random() % 2 == 0 ? "bp" : "ne");
    }
    Morphology n;
    std::string errors;
    ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
    std::vector<std::pair<double, double>> laid_out;
    // The coordinates are stored and then cleared, so that the reference has to work them out anew
    // and cannot pass by leaving the reader's values in place.
    for (TreePoint& p : n.tree_store) {
      laid_out.emplace_back(p.x, p.y);
      p.x = p.y = 0;
    }
    // One ordinate runs through the trees, starting at the soma diameter. A segment creates its
    // start and end together, so root->child is not null.
    double y = n.soma_diam;
    for (TreePoint* root = n.trees; root != nullptr; root = root->branch) {
      reference_layout_branch(root->child, n.soma_length, y);
    }
    std::size_t i = 0;
    for (const TreePoint& p : n.tree_store) {
      ASSERT_EQ(p.x, laid_out[i].first) << p.point_number;
      ASSERT_EQ(p.y, laid_out[i].second) << p.point_number;
      ++i;
    }
  }
}

// Each side branch holds the next: segment 2k - 1 is a branch point whose side branch
// (from segment 2k + 1 on) is the next level.
TEST(Douglas2dReader, DeeplyNestedSideBranches) {
  constexpr int kLevels = 100000;
  std::string text = std::string(kHeader) + kSoma;
  const std::string bp = segment("1", "0.001", "0.0002", "bp");
  const std::string ne = segment("1", "0.001", "0.0002", "ne");
  // Each pair is one level: bp opens it and ne ends its chain, which sends the next bp to the
  // parked point. The final ne closes the innermost side branch, giving 2 * 100000 + 1 segments
  // and 100001 branches. Code that recursed once per level would go 100000 calls deep.
  for (int i = 0; i < kLevels; ++i) text += bp + ne;
  text += ne;
  Morphology n;
  std::string errors;
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_tree_points, 2 * (2 * kLevels + 1));
  EXPECT_EQ(n.n_branches, kLevels + 1);
  const TreePoint& last = n.tree_store.back();
  EXPECT_EQ(last.point_number, 2 * kLevels + 1);
  EXPECT_DOUBLE_EQ(last.x, 20 + 10.0 * (kLevels + 1));
  // Every level rises by 1.2 times half of the diameter 2.
  EXPECT_NEAR(last.y, 10 + 1.2 * (kLevels + 1), 1e-6);
}

// A long main chain with a side branch at every branch point: laying it out must not rescan
// the chain for every side branch.
TEST(Douglas2dReader, LayoutIsLinearInTheChainLength) {
  constexpr int kBranchPoints = 60000;
  std::string text = std::string(kHeader) + kSoma;
  const std::string bp = segment("1", "0.001", "0.0002", "bp");
  const std::string ne = segment("2", "0.001", "0.0002", "ne");
  // The first ne ends the main chain and the other 60000 each leave a parked branch point, the
  // last parked first. A fresh scan of the chain for each would visit about 60000 * 60000 = 3.6
  // billion points.
  for (int i = 0; i < kBranchPoints; ++i) text += bp;
  for (int i = 0; i <= kBranchPoints; ++i) text += ne;
  Morphology n;
  std::string errors;
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  ASSERT_EQ(n.n_tree_points, 2 * (2 * kBranchPoints + 1));
  const auto start = std::chrono::steady_clock::now();
  // Repeats the layout on the loaded cell, so that the time measured leaves out the reading.
  layout_douglas2d(n);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), 0.25);
  // The side branches take their ordinates from the chain's tip back to its root: the one at
  // end point 2 comes last.
  const TreePoint* end2 = n.trees->child->child->child;
  ASSERT_EQ(end2->point_number, 2);
  // Step 1 goes to the main chain and step 2 to the side branch at end 60000, so the one at end k
  // gets step 60002 - k, which is 60000 for end 2. The tolerance allows for rounding over that
  // many additions.
  EXPECT_NEAR(end2->branch->y, 10 + 1.2 * kBranchPoints, 1e-6);
  EXPECT_DOUBLE_EQ(end2->branch->child->x, 20 + 30);
}

}  // namespace
}  // namespace arborix
