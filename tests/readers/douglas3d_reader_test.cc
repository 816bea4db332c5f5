/*
 * Checks how point lines with a three-character type and numbers in tenths of a micrometre become
 * neurite trees and a soma outline. point() writes the lines, testing::load() fills a Morphology,
 * and the tests follow its links or compare messages. What a "mto" line begins is settled by the
 * line after it: "scp" makes it the first point of an outline, while a type such as "dcp" or "mae"
 * makes it a root. Points are numbered by their input line, so the header and any description
 * before it shift the numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "morph/soma.h"
#include "support/test_support.h"

namespace arborix {
namespace {

// A point line: the type in columns 1 to 3, then x from column 4, y from 17, z from 28 and
// the diameter from 39, in tenths of a micrometre.
std::string point(std::string_view type, std::string_view x, std::string_view y, std::string_view z,
                  std::string_view diam) {
  std::string line(type);
  line.resize(3, ' ');
  line += x;
  line.resize(16, ' ');
  line += y;
  line.resize(27, ' ');
  line += z;
  line.resize(38, ' ');
  line += diam;
  return line + "\n";
}

// The outline is a ring, so the walk ends on coming back to the handle, and do-while is needed
// because the handle is both start and stop. Following prev gives the points in input order.
std::vector<int> outline_numbers(const Morphology& n) {
  std::vector<int> numbers;
  const OutlinePoint* p = n.outline.handle;
  if (p == nullptr) return numbers;
  do {
    numbers.push_back(p->point_number);
    p = p->prev;
  } while (p != n.outline.handle);
  return numbers;
}

// The two lines before "mto" make the root point 3. Below the root a negative diameter marks a
// spine and is stored without its sign, -15 becoming 1.5; the root keeps -3 and stays unmarked.
// With no outline, a soma as wide as the root's 3 um is put where the root lies.
TEST(Douglas3dReader, MtoAndDcpMakeARootAndAChildNumberedByTheirLines) {
  Morphology n;
  std::string errors;
  const std::string text = "a cell\n3d\n" + point("mto", "125", "-20", "7", "-30") +
                           point("dcp", "135", "-20", "7", "25") +
                           point("ne ", "135", "-10", "7", "-15");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.input_syntax, InputSyntax::douglas3d);
  EXPECT_EQ(n.n_tree_points, 3);
  EXPECT_EQ(n.n_branches, 1);
  const TreePoint* root = n.trees;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->point_number, 3);
  EXPECT_DOUBLE_EQ(root->x, 12.5);
  EXPECT_DOUBLE_EQ(root->y, -2.0);
  EXPECT_DOUBLE_EQ(root->z, 0.7);
  EXPECT_DOUBLE_EQ(root->diam, -3.0);  // a root keeps its diameter as given
  EXPECT_FALSE(root->spine);
  const TreePoint* dcp = root->child;
  ASSERT_NE(dcp, nullptr);
  EXPECT_EQ(dcp->point_number, 4);
  EXPECT_DOUBLE_EQ(dcp->x, 13.5);
  EXPECT_DOUBLE_EQ(dcp->diam, 2.5);
  EXPECT_DOUBLE_EQ(dcp->length, 1.0);
  const TreePoint* end = dcp->child;
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->point_number, 5);
  EXPECT_DOUBLE_EQ(end->diam, 1.5);
  EXPECT_TRUE(end->spine);
  EXPECT_EQ(n.outline.handle, nullptr);
  EXPECT_EQ(errors,
            "arborix: WARNING: cell: not enough soma points\n"
            "arborix: WARNING: cell: no soma of any size: a stand-in soma is written instead, a "
            "cylinder 3 um long and 3 um wide centred at (12.5, -2, 0.7) where the neurites "
            "start\n");
}

// The square has sides of 10 um, so its area is 100, and outline_diam is the diameter of the
// circle with that area, about 11.28. The opening "mto" belongs to the outline here and leaves no
// tree point behind.
TEST(Douglas3dReader, MtoAndScpOpenASomaOutlineThatMaeCloses) {
  Morphology n;
  std::string errors;
  const std::string text =
      "3d\n" + point("mto", "0", "0", "5", "0") + point("scp", "100", "0", "5", "0") +
      point("scp", "100", "100", "5", "0") + point("mae", "0", "100", "5", "0");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(n.trees, nullptr);
  EXPECT_EQ(n.n_tree_points, 0);
  EXPECT_EQ(n.n_branches, 0);
  EXPECT_EQ(n.n_outline_points, 4);
  EXPECT_EQ(outline_numbers(n), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(n.soma_first, 2);
  EXPECT_EQ(n.soma_last, 5);
  EXPECT_DOUBLE_EQ(n.outline_diam, 2.0 * std::sqrt(100 / std::numbers::pi));
  EXPECT_DOUBLE_EQ(n.outline.handle->z, 0.5);
  // The outline became the soma's cross-sections.
  EXPECT_GE(n.n_soma_points(), 2);
}

// A "mae" straight after "mto" ends a branch and does not close an outline. The offset of (3, 4)
// um gives the length 5.
TEST(Douglas3dReader, MtoAndMaeMakeATwoPointTree) {
  Morphology n;
  std::string errors;
  const std::string text =
      "3d\n" + point("mto", "0", "0", "0", "10") + point("mae", "30", "40", "0", "10");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_outline_points, 0);
  EXPECT_EQ(n.n_tree_points, 2);
  EXPECT_EQ(n.n_branches, 1);
  ASSERT_NE(n.trees, nullptr);
  ASSERT_NE(n.trees->child, nullptr);
  EXPECT_EQ(n.trees->child->point_number, 3);
  EXPECT_DOUBLE_EQ(n.trees->child->length, 5.0);
}

TEST(Douglas3dReader, BranchPointsAndTreesOneAfterAnother) {
  Morphology n;
  std::string errors;
  const std::string text =
      "3d\n" + point("mto", "0", "0", "0", "10") + point("bp ", "10", "0", "0", "10") +
      point("tae", "20", "0", "0", "10") + point("bae", "10", "10", "0", "10") +
      point("mto", "0", "0", "0", "20") + point("scp", "-10", "0", "0", "0") +
      point("scp", "-10", "-10", "0", "0") + point("mae", "0", "-10", "0", "0") +
      point("mto", "0", "0", "0", "20") + point("ne ", "0", "-10", "0", "20");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_tree_points, 6);
  EXPECT_EQ(n.n_branches, 3);
  const TreePoint* bp = n.trees->child;
  EXPECT_EQ(bp->point_number, 3);
  EXPECT_EQ(bp->child->point_number, 4);
  EXPECT_EQ(bp->branch->point_number, 5);
  ASSERT_NE(n.trees->branch, nullptr);
  EXPECT_EQ(n.trees->branch->point_number, 10);
  EXPECT_EQ(n.trees->branch->child->point_number, 11);
  EXPECT_EQ(n.soma_first, 6);
  EXPECT_EQ(n.soma_last, 9);
}

TEST(Douglas3dReader, ALaterOutlineReplacesAnEarlierOneAndAFlatOneIsDropped) {
  Morphology n;
  std::string errors;
  const std::string text =
      "3d\n" + point("mto", "0", "0", "0", "0") + point("scp", "100", "0", "0", "0") +
      point("scp", "100", "100", "0", "0") + point("mae", "0", "100", "0", "0") +
      point("mto", "0", "0", "0", "0") + point("scp", "10", "0", "0", "0") +
      point("mae", "0", "10", "0", "0") + point("mto", "0", "0", "0", "0") +
      point("scp", "10", "10", "0", "0") + point("mae", "20", "20", "0", "0");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(n.n_outline_points, 3);
  EXPECT_EQ(outline_numbers(n), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(n.soma_first, 6);
  EXPECT_EQ(n.soma_last, 8);
  EXPECT_DOUBLE_EQ(n.outline_diam, 2.0 * std::sqrt(0.5 / std::numbers::pi));
}

// A tree still open when the input ends is kept as far as it goes, with a warning.
TEST(Douglas3dReader, EndsOfInput) {
  struct Case {
    const char* what;
    std::string text;
    int tree_points;
    bool open;
  };
  // A "mto" alone is neither root nor outline, as no next line settles it, so such an input counts
  // as empty.
  for (const std::string& nothing :
       {std::string("3d\n"), "3d\n" + point("mto", "0", "0", "0", "1")}) {
    Morphology n;
    std::string errors;
    EXPECT_EQ(testing::load(n, nothing, &errors), 1) << nothing;
    EXPECT_EQ(errors, "cell: no soma and no neurite\n");
  }
  const Case cases[] = {
      {"an open tree", "3d\n" + point("mto", "0", "0", "0", "1") + point("bp ", "1", "0", "0", "1"),
       2, true},
      {"dos lines and no final line end",
       "3d\r\n" + point("mto", "0", "0", "0", "1").replace(38, 2, "1\r\n") + "dcp    1  0  0  1", 2,
       true},
      {"a line of only a type reads its numbers as 0",
       "3d\n" + point("mto", "0", "0", "0", "1") + "dcp\nne", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Morphology n;
    std::string errors;
    ASSERT_EQ(testing::load(n, c.text, &errors), 0) << errors;
    EXPECT_EQ(n.n_tree_points, c.tree_points);
    // Only the start of the messages is compared, since others may follow. Comparing with c.open
    // also makes the check fail when a finished tree is reported as open.
    EXPECT_EQ(errors.starts_with("arborix: WARNING: cell: neurite 1, begun in line 2, is still "
                                 "open at the end of the input\n"),
              c.open)
        << errors;
  }
}

TEST(Douglas3dReader, Rejections) {
  const std::string tree = "3d\n" + point("mto", "0", "0", "0", "1") +
                           point("bp ", "1", "0", "0", "1") + point("ne ", "2", "0", "0", "1");
  const std::string long_text(1000, 'x');
  // The type in a message is padded to three characters, so "ma" is followed by one blank of its
  // own and an empty line shows three.
  testing::expect_rejected({
      {"a tree point first", "3d\n" + point("dcp", "0", "0", "0", "1"),
       "cell: invalid point type dcp in line 2\n"},
      {"scp inside a tree", tree + point("scp", "0", "0", "0", "1"),
       "cell: invalid point type scp in line 5\n"},
      {"mto inside a tree", tree + point("mto", "0", "0", "0", "1"),
       "cell: invalid point type mto in line 5\n"},
      {"mto after mto",
       "3d\n" + point("mto", "0", "0", "0", "1") + point("mto", "0", "0", "0", "1"),
       "cell: invalid point type mto in line 3\n"},
      {"a tree point in an outline",
       "3d\n" + point("mto", "0", "0", "0", "1") + point("scp", "0", "0", "0", "1") +
           point("dcp", "0", "0", "0", "1"),
       "cell: invalid point type dcp in line 4\n"},
      {"upper case", "3d\n" + point("MTO", "0", "0", "0", "1"),
       "cell: invalid point type MTO in line 2\n"},
      {"a blank line", tree + "\n", "cell: invalid point type     in line 5\n"},
      {"a line shorter than its type", tree + "ma\n", "cell: invalid point type ma  in line 5\n"},
      {"long lines count once", long_text + "\n3d " + long_text + "\n\n",
       "cell: invalid point type     in line 3\n"},
      {"overflowing number", tree + point("dcp", "0", "1e999", "0", "1"),
       "cell: invalid number in line 5\n"},
      {"not a number", "3d\n" + point("mto", "0", "0", "nan", "1"),
       "cell: invalid number in line 2\n"},
      {"infinite diameter",
       "3d\n" + point("mto", "0", "0", "0", "1") + point("dcp", "0", "0", "0", "-inf"),
       "cell: invalid number in line 3\n"},
  });
}

}  // namespace
}  // namespace arborix
