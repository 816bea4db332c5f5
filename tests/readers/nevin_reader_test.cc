/*
 * Checks how free-format point lines, with a number, a one-letter type, x, y, z and a diameter,
 * become soma points and neurite trees. The tests load the text into a Morphology and follow its
 * links or compare the messages. "S" opens the soma; once that is closed or absent, "C" or "B"
 * begins a tree, in which "B" is a branch point and "T" ends a branch. Points keep the numbers
 * written in the text, while messages count input lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace arborix {
namespace {

using namespace std::string_literals;

constexpr std::string_view kHeader = " */ traced cell\n";

std::string cell(std::string_view points) {
  return std::string(kHeader) + std::string(points);
}

TEST(NevinReader, SomaOfSBBTThenATreeWithABranchPoint) {
  Morphology n;
  std::string errors;
  // The first T closes the soma, so C starts a tree. Point 6 is parked as a branch point; T at 7
  // ends the branch through it, and T at 8 then leaves point 6 as its side branch. The diameter -1
  // there marks a spine and is stored as 1.
  const std::string text = cell(
      "1 S 0 0 0 10\n2 B 1 0 0 12\n3 B 2 0 0 12\n4 T 3 0 0 10\n"
      "5 C 3 1 0 2\n6 B 3 4 0 1.5\n7 T 3 9 0 1\n8 T 6 8 0 -1\n");
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_EQ(n.input_syntax, InputSyntax::nevin);
  ASSERT_EQ(n.n_soma_points(), 4);
  EXPECT_EQ(n.soma_points[1].x, 1.0);
  EXPECT_EQ(n.soma_points[1].diam, 12.0);
  EXPECT_EQ(n.soma_points[3].diam, 10.0);
  EXPECT_EQ(n.soma_first, 1);
  EXPECT_EQ(n.soma_last, 4);
  EXPECT_EQ(n.n_tree_points, 4);
  EXPECT_EQ(n.n_branches, 2);
  const TreePoint* root = n.trees;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->point_number, 5);
  EXPECT_EQ(root->branch, nullptr);
  const TreePoint* bp = root->child;
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(bp->point_number, 6);
  EXPECT_DOUBLE_EQ(bp->length, 3.0);
  EXPECT_EQ(bp->child->point_number, 7);
  ASSERT_NE(bp->branch, nullptr);
  EXPECT_EQ(bp->branch->point_number, 8);
  EXPECT_DOUBLE_EQ(bp->branch->diam, 1.0);
  EXPECT_TRUE(bp->branch->spine);
}

TEST(NevinReader, SomaPointsOnly) {
  Morphology n;
  std::string errors;
  ASSERT_EQ(
      testing::load(n, cell("1 S 0 0 0 10\n2 B 1 0 0 12\n3 B 2 0 0 12\n4 T 3 0 0 10\n"), &errors),
      0)
      << errors;
  EXPECT_EQ(n.n_soma_points(), 4);
  EXPECT_EQ(n.soma_first, 1);
  EXPECT_EQ(n.soma_last, 4);
  EXPECT_EQ(n.trees, nullptr);
  EXPECT_EQ(n.n_tree_points, 0);
}

TEST(NevinReader, ACLineClosesTheSomaAndStartsATree) {
  Morphology n;
  std::string errors;
  ASSERT_EQ(testing::load(n, cell("1 S 0 0 0 10\n2 C 5 0 0 2\n3 B 8 0 0 2\n"), &errors), 0);
  EXPECT_EQ(errors,
            "arborix: WARNING: cell: neurite 1, begun in line 3, is still open at the end of "
            "the input\narborix: WARNING: cell: not enough soma points\n"
            "arborix: WARNING: cell: no soma of any size: a stand-in soma is written instead, a "
            "cylinder 2 um long and 2 um wide centred at (5, 0, 0) where the neurites start\n");
  EXPECT_TRUE(n.soma_stand_in);  // in place of the one soma point
  EXPECT_EQ(n.n_soma_points(), 2);
  EXPECT_EQ(n.soma_first, 1);
  EXPECT_EQ(n.soma_last, 1);
  ASSERT_NE(n.trees, nullptr);
  EXPECT_EQ(n.trees->point_number, 2);
  ASSERT_NE(n.trees->child, nullptr);
  EXPECT_EQ(n.trees->child->point_number, 3);
  EXPECT_EQ(n.n_tree_points, 2);
}

// Point 3 comes after the soma's T, yet it is still added to the soma points and does not begin a
// tree; the tree begins at C.
TEST(NevinReader, OnlyTheFirstSOpensTheSoma) {
  Morphology n;
  std::string errors;
  ASSERT_EQ(testing::load(n,
                          cell("1 S 0 0 0 10\n2 T 4 0 0 10\n3 S 9 0 0 1\n4 C 9 1 0 1\n"
                               "5 B 9 2 0 1\n6 T 9 3 0 1\n"),
                          &errors),
            0);
  EXPECT_EQ(n.n_soma_points(), 3);
  EXPECT_EQ(n.soma_first, 1);
  EXPECT_EQ(n.soma_last, 3);
  EXPECT_EQ(n.n_tree_points, 3);
  EXPECT_EQ(n.n_branches, 1);
  EXPECT_EQ(n.trees->point_number, 4);
  EXPECT_EQ(n.trees->child->point_number, 5);
  EXPECT_EQ(n.trees->child->child->point_number, 6);
}

// No branch point is parked when the second T comes, so it is attached to the end before it. Each
// T counts as a branch end, which makes 3 branches out of two trees.
TEST(NevinReader, AnEndPointAfterAFinishedTreeContinuesIt) {
  Morphology n;
  std::string errors;
  ASSERT_EQ(testing::load(n,
                          cell("1 C 0 0 0 1\n2 T 1 0 0 1\n3 T 2 0 0 1\n4 C 0 5 0 1\n"
                               "5 T 0 6 0 1\n"),
                          &errors),
            0);
  EXPECT_EQ(n.n_branches, 3);
  EXPECT_EQ(n.n_tree_points, 5);
  EXPECT_EQ(n.trees->child->child->point_number, 3);
  ASSERT_NE(n.trees->branch, nullptr);
  EXPECT_EQ(n.trees->branch->point_number, 4);
}

TEST(NevinReader, FreeFormatFields) {
  Morphology n;
  std::string errors;
  const std::string long_comment(1000, '#');
  // Fields may touch, as in 12B and T1.5e1, or be parted by tabs; a leading plus sign and text
  // after the diameter are accepted. The lines of type c, F and f add no point, so 12 is followed
  // directly by 14.
  const std::string text = "description\n" + std::string(kHeader) +
                           "\n  (points follow)\n"
                           "12B 1 2 3 4\n"
                           "\t13\tc\t0 0 0 0\n"
                           "+14 T1.5e1\t-2 .5 4. " +
                           long_comment + "\n15 F 0 0 0 0\n16 f 1 1 1 1\n";
  ASSERT_EQ(testing::load(n, text, &errors), 0) << errors;
  const TreePoint* root = n.trees;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->point_number, 12);
  EXPECT_EQ(root->x, 1.0);
  EXPECT_EQ(root->diam, 4.0);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->point_number, 14);
  EXPECT_EQ(root->child->x, 15.0);
  EXPECT_EQ(root->child->y, -2.0);
  EXPECT_EQ(root->child->z, 0.5);
  EXPECT_EQ(root->child->diam, 4.0);
  EXPECT_EQ(n.n_tree_points, 2);
  EXPECT_EQ(n.n_branches, 1);
  EXPECT_TRUE(n.soma_stand_in);
  EXPECT_EQ(n.tree_store.size(), 2u);
}

TEST(NevinReader, DosLinesAndAFinalLineWithoutLineEnd) {
  Morphology n;
  std::string errors;
  ASSERT_EQ(
      testing::load(n, " */ \r\n1 S 0 0 0 4\r\n2 S 2 0 0 4\r\n3 C 2 0 0 1\r\n4 T 2 3 0 1", &errors),
      0)
      << errors;
  EXPECT_EQ(n.n_soma_points(), 2);
  EXPECT_EQ(n.n_tree_points, 2);
  EXPECT_EQ(n.trees->child->point_number, 4);
}

// A tree that begins with "B": its root goes on the stack, and the side branch that later
// leaves it starts a root of its own at the same place instead of taking the root's link
// to the next tree.
TEST(NevinReader, ASideBranchOffARootStartsANewRootThere) {
  Morphology n;
  std::string errors;
  // The stack gives back point 1 when point 4 comes, so point 1 is stored a second time as a root,
  // with point 4 as its child. The trees are then chained 1, copy of 1, 6. n_tree_points stays at
  // 7, the number of point lines, as the copy is not counted.
  ASSERT_EQ(testing::load(n,
                          cell("1 B 1 2 3 4\n2 C 1 5 3 2\n3 T 1 9 3 1\n4 C 5 2 3 2\n"
                               "5 T 9 2 3 1\n6 C 0 0 0 3\n7 T 0 -5 0 3\n"),
                          &errors),
            0)
      << errors;
  EXPECT_EQ(n.n_tree_points, 7);
  EXPECT_EQ(n.n_branches, 3);
  const TreePoint* first = n.trees;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->point_number, 1);
  EXPECT_EQ(first->child->point_number, 2);
  EXPECT_EQ(first->child->child->point_number, 3);
  const TreePoint* copy = first->branch;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->point_number, 1);
  EXPECT_EQ(copy->x, 1.0);
  EXPECT_EQ(copy->y, 2.0);
  EXPECT_EQ(copy->z, 3.0);
  EXPECT_EQ(copy->diam, 4.0);
  EXPECT_EQ(copy->parent, nullptr);
  ASSERT_NE(copy->child, nullptr);
  EXPECT_EQ(copy->child->point_number, 4);
  EXPECT_EQ(copy->child->parent, copy);
  EXPECT_DOUBLE_EQ(copy->child->length, 4.0);
  EXPECT_EQ(copy->child->child->point_number, 5);
  const TreePoint* third = copy->branch;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->point_number, 6);
  EXPECT_EQ(third->child->point_number, 7);
  EXPECT_EQ(third->branch, nullptr);
}

TEST(NevinReader, AReadErrorEndsReadingWithAMessage) {
  const testing::Loaded loaded = testing::load_then_fail(cell("1 C 0 0 0 1\n2 T 1 0 0 1\n"));
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.errors, "read_nevin: error reading cell at line 3\ncell: Input/output error\n");
}

TEST(NevinReader, Rejections) {
  // A line whose fields cannot be read is a syntax error and is repeated whole in the message; a
  // readable line with an unknown type, or a T with no tree point before it, is named by its line
  // number only. Numbers must be finite decimals, so inf, nan and 0x10 fail here although strtod()
  // takes them. The NUL entry needs the s suffix on both strings, as a plain literal would be cut
  // at the NUL.
  testing::expect_rejected({
      {"no point line", "a\n" + std::string(kHeader) + "\n(none)\n",
       "read_nevin: error reading cell at line 4\n"},
      {"header last", cell(""), "read_nevin: error reading cell at line 1\n"},
      {"five numbers", cell("1 S 0 0 0 1\n2 C 1 2 3\n"),
       "read_nevin: syntax error in cell at line 3:\n2 C 1 2 3\n\n"},
      {"a blank line", cell("1 S 0 0 0 1\n\n2 C 1 2 3 4\n"),
       "read_nevin: syntax error in cell at line 3:\n\n\n"},
      {"no type", cell("1\n"), "read_nevin: syntax error in cell at line 2:\n1\n\n"},
      {"no point number", cell("1 S 0 0 0 1\nS 0 0 0 1\n"),
       "read_nevin: syntax error in cell at line 3:\nS 0 0 0 1\n\n"},
      {"a sign without digits", cell("1 S 0 0 0 1\n- S 0 0 0 1\n"),
       "read_nevin: syntax error in cell at line 3:\n- S 0 0 0 1\n\n"},
      {"a comma", cell("1 S 0 0,5 0 1\n"),
       "read_nevin: syntax error in cell at line 2:\n1 S 0 0,5 0 1\n\n"},
      {"inf", cell("1 S inf 0 0 1\n"),
       "read_nevin: syntax error in cell at line 2:\n1 S inf 0 0 1\n\n"},
      {"nan", cell("1 S 0 nan 0 1\n"),
       "read_nevin: syntax error in cell at line 2:\n1 S 0 nan 0 1\n\n"},
      {"overflow", cell("1 S 0 0 1e999 1\n"),
       "read_nevin: syntax error in cell at line 2:\n1 S 0 0 1e999 1\n\n"},
      {"hexadecimal", cell("1 S 0 0 0 0x10\n"),
       "read_nevin: syntax error in cell at line 2:\n1 S 0 0 0 0x10\n\n"},
      {"text after a NUL is not scanned", cell("1 S 0 0\0 0 1\n"s),
       "read_nevin: syntax error in cell at line 2:\n1 S 0 0\0 0 1\n\n"s},
      {"lower-case s", cell("1 S 0 0 0 1\n2 s 0 0 0 1\n"),
       "cell: invalid point type 's' in line 3\n"},
      {"a digit as type", cell("1 5 0 0 0 1\n"), "cell: invalid point type '5' in line 2\n"},
      {"a byte beyond ASCII", cell("1 \xc3 0 0 0 1\n"),
       "cell: invalid point type '\xc3' in line 2\n"},
      {"an end point first", cell("1 T 0 0 0 1\n"),
       "cell: end point before any tree point in line 2\n"},
      {"an end point after the soma", cell("1 S 0 0 0 1\n2 T 0 0 0 1\n3 T 0 0 0 1\n"),
       "cell: end point before any tree point in line 4\n"},
  });
}

}  // namespace
}  // namespace arborix
