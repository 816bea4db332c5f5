/*
 * Builds small QMX listings in memory, reads them, and checks the trees, soma values, status and
 * messages that result. Point lines come from qmx, and load puts a header and an optional
 * description in front, so the line numbers in the expected messages follow from the order of the
 * pieces. The tests begin with whole trees and outlines, go on to spine marks, skipped blocks and
 * unusual lines, and end with warnings and rejections. Each test loads its own listing and depends
 * on no other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "morph/soma.h"
#include "support/qmx_text.h"
#include "support/test_support.h"

namespace arborix {
namespace {

using testing::Loaded;
// The arguments are point number, type, x, y, z and thickness, and the result is one line with its
// line end. Valid two-letter types are written with a leading blank, as in " CP".
constexpr auto qmx = testing::qmx_line;

Loaded load(const std::string& body, const std::string& description = "") {
  return testing::load(testing::qmx_listing(body, description));
}

// A soma outline and two trees: the first with a branch point and a spine point.
const std::string kCell =
    qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, "SCP", 0, 10, 0, 0) + qmx(3, "SCP", 10, 10, 0, 0) +
    qmx(4, "SOE", 10, 0, 0, 0) + qmx(5, "MTO", 10, 5, 0, 2) + qmx(6, " CP", 20, 5, 0, 2) +
    qmx(7, " BP", 30, 5, 0, 1.5) + qmx(8, " SB", 34, 8, 0, 0.5) + qmx(9, " NE", 40, 5, 0, 1) +
    qmx(10, " NE", 30, 15, 0, 1) + qmx(11, "MTO", 0, 5, 0, 3) + qmx(12, " CP", -6, 13, 0, -2.5) +
    qmx(13, " ES", -12, 21, 0, 2);

// Points 1 to 4 are the outline and 5 to 13 the trees, which gives nine tree points. The three
// branches run from 5 to 9, from the branch point 7 to 10, and from 11 to 13.
TEST(QmxReader, BuildsTreesAndKeepsTheOutline) {
  const Loaded loaded = load(kCell, "two lines\nof description\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  EXPECT_EQ(loaded.errors, "");
  const Morphology& neuron = loaded.morphology;
  EXPECT_EQ(neuron.input_syntax, InputSyntax::qmx);
  EXPECT_EQ(neuron.description, "two lines\nof description\n");
  EXPECT_EQ(neuron.n_tree_points, 9);
  EXPECT_EQ(neuron.n_branches, 3);

  // Two links hold the trees together: child is the next point along a branch, while branch is the
  // side branch of a branch point or, on a root, the next root.
  const TreePoint* root = neuron.trees;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->point_number, 5);
  EXPECT_EQ(root->diam, 2);
  const TreePoint* p6 = root->child;
  const TreePoint* p7 = p6->child;
  EXPECT_EQ(p6->point_number, 6);
  EXPECT_EQ(p6->length, 10);
  EXPECT_EQ(p7->point_number, 7);
  EXPECT_EQ(p7->diam, 1.5);
  const TreePoint* p8 = p7->child;
  EXPECT_EQ(p8->point_number, 8);
  EXPECT_TRUE(p8->spine);
  EXPECT_EQ(p8->diam, 0.5);
  EXPECT_EQ(p8->length, 5);
  EXPECT_EQ(p8->child->point_number, 9);
  EXPECT_EQ(p8->child->child, nullptr);
  const TreePoint* side = p7->branch;
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->point_number, 10);
  EXPECT_EQ(side->parent, p7);
  // Measured from the parent at (30, 5) to (30, 15), not from point 9 on the line before.
  EXPECT_EQ(side->length, 10);

  const TreePoint* second = root->branch;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->point_number, 11);
  EXPECT_EQ(second->parent, nullptr);
  EXPECT_EQ(second->child->diam, 2.5);
  EXPECT_TRUE(second->child->spine);  // a negative thickness marks a spine
  EXPECT_EQ(second->child->child->point_number, 13);
  EXPECT_EQ(second->branch, nullptr);

  EXPECT_EQ(neuron.n_outline_points, 4);
  EXPECT_EQ(neuron.soma_first, 1);
  EXPECT_EQ(neuron.soma_last, 4);
  // The outline is a square of area 100, and outline_diam is the diameter of the circle with the
  // same area.
  EXPECT_DOUBLE_EQ(neuron.outline_diam, 2 * std::sqrt(100 / std::numbers::pi));
  ASSERT_EQ(neuron.n_soma_points(), 4);
  EXPECT_EQ(neuron.soma_points[1].y, 5);
  EXPECT_EQ(neuron.soma_points[1].diam, 10);
  EXPECT_DOUBLE_EQ(neuron.soma_length, 20);
  EXPECT_DOUBLE_EQ(neuron.soma_diam, 7.5);
}

TEST(QmxReader, SpineTypeAndSignOfThickness) {
  struct Case {
    std::string_view type;
    double thickness;
    double diam;
    bool spine;
  };
  // The type SB and a minus sign each turn the mark over: one alone makes a spine, both together
  // make none. So SB with -1.5 is an ordinary point, and the diameter loses its sign either way.
  for (const Case c : {Case{" SB", 1.5, 1.5, true}, Case{" SB", -1.5, 1.5, false},
                       Case{" CP", -1.5, 1.5, true}, Case{" CP", 1.5, 1.5, false}}) {
    const Loaded loaded = load(qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, c.type, 1, 0, 0, c.thickness));
    ASSERT_EQ(loaded.status, 0);
    const Morphology& neuron = loaded.morphology;
    EXPECT_EQ(neuron.trees->child->diam, c.diam);
    EXPECT_EQ(neuron.trees->child->spine, c.spine) << c.type << c.thickness;
  }
}

TEST(QmxReader, UnitSquareOutline) {
  // Numbering from 21 shows that soma_first and soma_last hold point numbers, not positions in the
  // outline.
  const Loaded loaded = load(qmx(21, "SOS", 0, 0, 0, 0) + qmx(22, "SCP", 1, 0, 0, 0) +
                             qmx(23, "SCP", 1, 1, 0, 0) + qmx(24, "SOE", 0, 1, 0, 0));
  ASSERT_EQ(loaded.status, 0);
  const Morphology& neuron = loaded.morphology;
  EXPECT_DOUBLE_EQ(neuron.outline_diam, 2 * std::sqrt(1 / std::numbers::pi));
  EXPECT_EQ(neuron.n_outline_points, 4);
  EXPECT_EQ(neuron.soma_first, 21);
  EXPECT_EQ(neuron.soma_last, 24);
}

TEST(QmxReader, LaterOutlineWinsUnlessItHasNoArea) {
  const std::string big = qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, "SCP", 10, 0, 0, 0) +
                          qmx(3, "SCP", 10, 10, 0, 0) + qmx(4, "SOE", 0, 10, 0, 0);
  const std::string small =
      qmx(5, "SOS", 0, 0, 0, 0) + qmx(6, "SCP", 1, 0, 0, 0) + qmx(7, "SOE", 1, 1, 0, 0);
  const std::string flat =
      qmx(8, "SOS", 0, 0, 0, 0) + qmx(9, "SCP", 1, 1, 0, 0) + qmx(10, "SOE", 2, 2, 0, 0);
  // The triangle of area 0.5 replaces the square of area 100: order decides, not size.
  const Loaded loaded_later = load(big + small);
  ASSERT_EQ(loaded_later.status, 0);
  const Morphology& later = loaded_later.morphology;
  EXPECT_EQ(later.soma_first, 5);
  EXPECT_EQ(later.n_outline_points, 3);
  EXPECT_EQ(later.outline.handle->point_number, 5);
  // The three points lie on one line, so their outline is dropped and points 1 to 4 of the square
  // remain.
  const Loaded loaded_collinear = load(big + flat);
  ASSERT_EQ(loaded_collinear.status, 0);
  const Morphology& collinear = loaded_collinear.morphology;
  EXPECT_EQ(collinear.soma_first, 1);
  EXPECT_EQ(collinear.soma_last, 4);
}

TEST(QmxReader, OtherBlocksLeaveNothing) {
  const Loaded loaded =
      load(qmx(1, " OS", 0, 0, 0, 0) + qmx(2, "OCP", 1, 0, 0, 0) + qmx(3, " OE", 1, 1, 0, 0) +
           qmx(4, " DS", 0, 0, 0, 0) + qmx(5, "DCP", 1, 0, 0, 0) + qmx(6, " DE", 1, 1, 0, 0) +
           qmx(7, "MTO", 4, 0, 0, 2) + qmx(8, " NE", 4, 5, 0, 1));
  ASSERT_EQ(loaded.status, 0);
  const Morphology& neuron = loaded.morphology;
  EXPECT_EQ(neuron.n_tree_points, 2);
  EXPECT_EQ(neuron.trees->point_number, 7);
  // The corners of the OS block enclose an area too, so it is the type and not the shape that
  // keeps them out of the soma.
  EXPECT_TRUE(neuron.outline.empty());
  EXPECT_EQ(neuron.n_outline_points, 0);
  EXPECT_TRUE(neuron.soma_stand_in);
}

TEST(QmxReader, SkipsLinesBeforeTheFirstPointAndStopsAtPointZero) {
  // The blank line after point 2 has no number and reads as point 0, which ends the listing before
  // point 3. Blank and dashed lines ahead of point 1 do not end it.
  const Loaded loaded = load("\n-------\n\n" + qmx(1, "MTO", 0, 0, 0, 1) +
                             qmx(2, " NE", 3, 4, 0, 1) + "\n" + qmx(3, "CP", 0, 0, 0, 1));
  ASSERT_EQ(loaded.status, 0);
  const Morphology& neuron = loaded.morphology;
  EXPECT_EQ(neuron.n_tree_points, 2);
  EXPECT_EQ(neuron.trees->child->child, nullptr);
}

TEST(QmxReader, AcceptsCrLfAndALastLineWithoutLineEnd) {
  std::string body = qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, " NE", 3, 4, 0, 1);
  std::string crlf;
  for (const char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.pop_back();
  crlf.pop_back();  // no line end after the last point
  const Loaded loaded = load(crlf);
  ASSERT_EQ(loaded.status, 0);
  const Morphology& neuron = loaded.morphology;
  ASSERT_NE(neuron.trees->child, nullptr);
  EXPECT_EQ(neuron.trees->child->point_number, 2);
  EXPECT_EQ(neuron.trees->child->diam, 1);
  EXPECT_EQ(neuron.n_tree_points, 2);
}

TEST(QmxReader, LongLinesAreReadWhole) {
  const std::string padded = qmx(1, "MTO", 0, 0, 0, 1);
  // The line end is cut off first, so the blanks and the name lengthen point 1 itself. Were the
  // line taken in pieces, its rest would count as another line.
  std::string line = padded.substr(0, padded.size() - 1) + std::string(700, ' ') + "  Name\n";
  const Loaded loaded = load(line + qmx(2, " NE", 1, 0, 0, 1), std::string(600, 'd') + "\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& neuron = loaded.morphology;
  EXPECT_EQ(neuron.n_tree_points, 2);
  EXPECT_EQ(neuron.description.size(), 601u);
}

TEST(QmxReader, WritesProgressEveryHundredthLine) {
  std::string body = qmx(1, "MTO", 0, 0, 0, 1);
  for (int n = 2; n <= 250; ++n) body += qmx(n, " CP", n, 0, 0, 1);
  const Loaded loaded = load(body);  // header on line 1, points on lines 2 to 251
  ASSERT_EQ(loaded.status, 0);
  // Progress ends in a carriage return, so the first warning follows it without a line end. The
  // 251 lines give counts at 100 and 200 only, and the last CP leaves the neurite open.
  EXPECT_EQ(loaded.errors,
            "read 100 lines\rread 200 lines\r"
            "arborix: WARNING: cell: neurite 1, begun in line 2, is still open at the end of "
            "the input\narborix: WARNING: cell: not enough soma points\n"
            "arborix: WARNING: cell: no soma of any size: a stand-in soma is written instead, a "
            "cylinder 1 um long and 1 um wide centred at (0, 0, 0) where the neurites start\n");
}

// Description on line 1, header on line 2, points from line 3.
std::string listing(const std::string& body) {
  return testing::qmx_listing(body, "description\n");
}

TEST(QmxReader, RejectsAndNamesTheLine) {
  const std::string tree = qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, " CP", 1, 0, 0, 1);
  testing::expect_rejected({
      {"OnlyBlankLinesAfterHeader", listing("\n\n\n"),
       "read_neuron: error reading cell at line 5\n"},
      {"ChildBeforeAnyRoot", listing(qmx(1, " CP", 0, 0, 0, 1)),
       "cell: invalid point type  CP in line 3\n"},
      {"RootInsideATree", listing(tree + qmx(3, "MTO", 0, 0, 0, 1)),
       "cell: invalid point type MTO in line 5\n"},
      {"OutlineInsideATree", listing(tree + qmx(3, "SOS", 0, 0, 0, 1)),
       "cell: invalid point type SOS in line 5\n"},
      {"TtoIsNeverAllowed", listing(qmx(1, "TTO", 0, 0, 0, 1)),
       "cell: invalid point type TTO in line 3\n"},
      {"BtoIsNeverAllowed", listing(tree + qmx(3, "BTO", 0, 0, 0, 1)),
       "cell: invalid point type BTO in line 5\n"},
      {"UnknownType", listing("\n" + qmx(1, "XYZ", 0, 0, 0, 1)),
       "cell: invalid point type XYZ in line 4\n"},
      {"TreePointInsideOutline", listing(qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, " CP", 0, 0, 0, 0)),
       "cell: invalid point type  CP in line 4\n"},
      {"ShortLineHasBlankType", listing(tree + "    3\n"),
       "cell: invalid point type     in line 5\n"},
      {"InfiniteCoordinate", listing(tree + "    3    CP       1e999       0       0      1\n"),
       "cell: invalid number in line 5\n"},
      {"NanThickness", listing(tree + "    3    CP           1       0       0    nan\n"),
       "cell: invalid number in line 5\n"},
  });
}

}  // namespace
}  // namespace arborix
