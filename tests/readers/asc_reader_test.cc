/*
 * Checks the ASC reader on fixtures, on texts written in the tests, on a corpus of cells and on
 * streams whose read fails. A case usually becomes a Read, which carries the status, the error,
 * the warnings and the typed cell, and these are compared with values worked out beforehand. Tests
 * that look into points assert an empty error first, so that a failed read stops the test with its
 * message before anything is indexed. Errors and warnings are compared whole, with line numbers
 * and the last newline, so a change of wording in the reader has to be made here too.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "readers/read_morphology.h"
#include "support/asc_read.h"
#include "support/test_support.h"
#include "support/typed_cell.h"

namespace arborix {
namespace {

using testing::point_counts;
using testing::Read;
using testing::read_fixture;
using testing::read_from;
using testing::read_text;
using testing::tips;
using testing::total_length;
using testing::TypedCell;

// Joins the type names with single spaces in the order of the cell's neurites, so one string in a
// table row fixes their number, their kinds and their order. A cell without neurites gives an
// empty string.
std::string types_of(const TypedCell& cell) {
  std::string types;
  for (const SwcNeurite& n : cell.neurites) {
    if (!types.empty()) types += ' ';
    types += name_of(n.type);
  }
  return types;
}

// The record's own rule: a parent comes before its child, the first point has none.
void expect_parents_before_children(const TypedCell& cell) {
  for (const SwcNeurite& n : cell.neurites) {
    // An ASSERT returns from this helper but not from the test that called it; it is here because
    // front() on an empty vector is undefined.
    ASSERT_FALSE(n.points.empty());
    EXPECT_EQ(n.points.front().parent, -1);
    for (std::size_t i = 1; i < n.points.size(); ++i) {
      // With the parent in the range 0 to i - 1, every walk along the parents falls to point 0 and
      // ends. There can be no cycle and no second root.
      EXPECT_GE(n.points[i].parent, 0);
      EXPECT_LT(n.points[i].parent, static_cast<int>(i));
    }
  }
}

// Gives the parent index of each point, -1 for the root, so that the whole shape of a tree can be
// compared in one step.
std::vector<int> parents_of(const SwcNeurite& n) {
  std::vector<int> parents;
  for (const SwcNeuritePoint& p : n.points) parents.push_back(p.parent);
  return parents;
}

// The expected result of one fixture. The length is the sum over all neurites of the cell, while
// the points are counted for each neurite apart.
struct Construct {
  std::string_view file;
  std::string_view types;
  std::vector<std::size_t> points;  // of each neurite
  double length;
  std::size_t outline;  // soma outline points
  std::string_view warnings;
};

TEST(AscReader, ReadsEachConstruct) {
  // The 9 points of this fixture's single tree are joined by 8 segments, one for each term. After
  // the first 1, the terms are sqrt(1 + k * k) for k from 0 to 6, which gives 1, sqrt(2), sqrt(5)
  // and so on up to sqrt(37).
  const double fan = 1 + 1 + std::sqrt(2.0) + std::sqrt(5.0) + std::sqrt(10.0) + std::sqrt(17.0) +
                     std::sqrt(26.0) + std::sqrt(37.0);
  // An empty last column is a check too: the warnings are compared exactly, so that fixture must
  // be read without a single one.
  const std::vector<Construct> constructs{
      {"metadata.asc", "dendrite", {2}, 5, 0, ""},
      {"contours.asc",
       "axon",
       {2},
       5,
       4,
       "arborix: WARNING: contours.asc: 2 contours that are not a cell body skipped, the first "
       "in line 2\n"},
      {"tree_types.asc",
       "axon apical dendrite dendrite dendrite axon",
       {2, 2, 2, 2, 2, 2},
       21,
       0,
       ""},
      {"markers.asc",
       "dendrite",
       {3},
       20,
       0,
       "arborix: WARNING: markers.asc: 7 marker sets skipped, the first in line 2\n"},
      {"text_annotation.asc", "apical", {2}, 8, 0, ""},
      {"section_labels.asc", "dendrite", {3}, 2.5, 4, ""},
      {"splits.asc", "dendrite", {10}, 39, 0, ""},
      {"terminal_words.asc",
       "dendrite",
       {9},
       fan,
       0,
       "arborix: WARNING: terminal_words.asc: 1 marker set skipped in line 23\n"
       "arborix: WARNING: terminal_words.asc: 1 spine skipped in line 27\n"},
      {"spines.asc",
       "axon",
       {5},
       11,
       0,
       "arborix: WARNING: spines.asc: 3 spines skipped, the first in line 4\n"},
      {"crlf.asc", "axon", {2}, 3, 3, ""},
      {"two_soma_contours.asc",
       "dendrite",
       {2},
       5,
       0,
       "arborix: WARNING: two_soma_contours.asc: 1 cell body contour without points skipped in "
       "line 19\n"},
  };
  for (const Construct& c : constructs) {
    SCOPED_TRACE(c.file);
    const Read read = read_fixture(c.file);
    // A failure here ends the whole test, so the rows after it are not tried; the EXPECT lines
    // below let the loop go on.
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(types_of(read.cell), c.types);
    EXPECT_EQ(point_counts(read.cell), c.points);
    // Sums of square roots depend on rounding and on the order of adding, so the length gets a
    // tolerance where the counts are exact.
    EXPECT_NEAR(total_length(read.cell), c.length, 1e-9);
    // A count of 0 does not always mean that no contour was read: two_soma_contours.asc has them,
    // but several contours become soma points and leave the outline empty.
    EXPECT_EQ(read.cell.soma.outline.size(), c.outline);
    EXPECT_EQ(read.warnings, c.warnings);
    expect_parents_before_children(read.cell);
  }
}

// The parents show both splits. Point 1 is the parent of points 2, 6, 8 and 9, the four branches
// of the outer split, and point 2 is the parent of 3, 4 and 5, the three of the inner one. A
// repetition that was kept would add a point and shift all the indices after it.
TEST(AscReader, DropsTheBranchPointThatABranchRepeats) {
  const Read read = read_fixture("splits.asc");
  ASSERT_EQ(read.error, "");
  const SwcNeurite& n = read.cell.neurites.at(0);
  // The first and the third branch of each split begin at their branch point; the second of
  // each and the fourth of the outer (another z) begin elsewhere.
  EXPECT_EQ(parents_of(n), (std::vector<int>{-1, 0, 1, 2, 2, 2, 1, 6, 1, 1}));
  EXPECT_EQ(n.points[1].diam, 3);  // the branch point keeps its own diameter
  EXPECT_EQ(n.points[2].at.y, 5);  // the point after the dropped repetition
  EXPECT_EQ(n.points[9].at.x, 10);
  EXPECT_EQ(n.points[9].at.z, 1);
}

TEST(AscReader, OneSomaContourIsTheOutlineInTracingOrder) {
  const Read read = read_fixture("section_labels.asc");
  ASSERT_EQ(read.error, "");
  const std::vector<Point3>& outline = read.cell.soma.outline;
  ASSERT_EQ(outline.size(), 4u);
  // Entries 1 and 3 are opposite corners. Traced the other way round from the same first point
  // they would change places, so the two together fix the direction.
  EXPECT_EQ(outline[1].x, -1);
  EXPECT_EQ(outline[1].y, 1);
  EXPECT_EQ(outline[3].x, 1);
  EXPECT_EQ(outline[3].y, -1);
  // The soma is built along the contour's principal axis; the outline stays to be drawn.
  EXPECT_EQ(read.cell.soma.points.size(), 21u);
  EXPECT_EQ(read.cell.soma.note, "along the principal axis of the cell body contour");
  const SwcNeurite& n = read.cell.neurites.at(0);
  EXPECT_EQ(n.points[1].at.x, 2);  // "+2"
  EXPECT_EQ(n.points[2].at.y, -0.5);
}

// --average-z flattens the cell body contour before the soma is built along its axis.
TEST(AscReader, AverageZFlattensTheCellBodyContourFirst) {
  // Both texts of this test differ in the contour alone; the dendrite is the same, so any
  // difference in the soma comes from the contour.
  const auto cell = [](std::string_view contour) {
    return "(\"CellBody\"\n  (CellBody)\n" + std::string(contour) +
           ")\n( (Dendrite)\n  (0 0 0 1)\n  (0 9 0 1)\n)\n";
  };
  const auto soma_of = [](const std::string& text, bool average_z) {
    Options options;
    options.average_z = average_z;
    const testing::Loaded loaded = testing::load(text, "cell.asc", options);
    // This has to be an EXPECT: an ASSERT returns without a value, which does not compile in a
    // lambda that returns a string.
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    std::string points;
    for (const SomaPoint& p : loaded.morphology.soma_points) {
      // Seventeen significant digits tell any two different doubles apart, so equal strings mean
      // equal soma points, not merely close ones.
      points += format_message("%.17g %.17g %.17g %.17g\n", p.x, p.y, p.z, p.diam);
    }
    return points;
  };
  // The depths 3, 1, -1 and 1 have the mean 1, which is the depth of every point in the flat
  // contour below; x and y are the same in both. Averaging must therefore turn this contour into
  // that one exactly.
  const std::string tilted = cell("(4 0 3 0) (0 2 1 0) (-4 0 -1 0) (0 -2 1 0)\n");
  const std::string flat = cell("(4 0 1 0) (0 2 1 0) (-4 0 1 0) (0 -2 1 0)\n");
  EXPECT_EQ(soma_of(tilted, true), soma_of(flat, false));
  // Guards the check above, which would also hold if the depth of a contour had no effect on the
  // soma at all.
  EXPECT_NE(soma_of(tilted, false), soma_of(flat, false));
}

// The points come in ascending mean z, here -2 before 4, whatever the order of the contours in the
// file.
TEST(AscReader, SeveralSomaContoursGiveOnePointEachInTheOrderOfDepth) {
  const Read read = read_fixture("two_soma_contours.asc");
  ASSERT_EQ(read.error, "");
  const ImportedSoma& soma = read.cell.soma;
  EXPECT_TRUE(soma.outline.empty());
  EXPECT_EQ(soma.note, "from 2 soma contours");
  ASSERT_EQ(soma.points.size(), 2u);
  // The rectangle 6 x 4 at mean z -2, traced second, comes first.
  EXPECT_DOUBLE_EQ(soma.points[0].at.x, 0);
  EXPECT_DOUBLE_EQ(soma.points[0].at.y, 1);
  EXPECT_DOUBLE_EQ(soma.points[0].at.z, -2);
  // The diameter is that of the circle with the contour's area: pi * r * r = 6 * 4 = 24 gives r =
  // 2.764 and a diameter of about 5.528. The square below, with area 4, gives about 2.257.
  EXPECT_DOUBLE_EQ(soma.points[0].diam, 2 * std::sqrt(24 / std::numbers::pi));
  // The square 2 x 2 with an extra point on one side: the centre of its area, not of its points.
  EXPECT_DOUBLE_EQ(soma.points[1].at.x, 1);
  EXPECT_DOUBLE_EQ(soma.points[1].at.y, 1);
  EXPECT_DOUBLE_EQ(soma.points[1].at.z, 4);
  EXPECT_DOUBLE_EQ(soma.points[1].diam, 2 * std::sqrt(4 / std::numbers::pi));
}

// A file without a cell body contour is read without error, and no soma is made up in its place.
TEST(AscReader, NoSomaContourLeavesTheSomaEmpty) {
  const Read read = read_fixture("tree_types.asc");
  ASSERT_EQ(read.error, "");
  EXPECT_TRUE(read.cell.soma.outline.empty());
  EXPECT_TRUE(read.cell.soma.points.empty());
  EXPECT_EQ(read.cell.soma.note, "");
}

TEST(AscReader, TheLinesBeforeTheFirstFormAreTheDescription) {
  // The fixture's line ends are CRLF, but the description holds a bare newline.
  EXPECT_EQ(read_fixture("crlf.asc").cell.description, "; a cell with DOS line ends\n");
  // Blank lines between the comments are kept. The description stops at the end of the line before
  // the first form, so neither the indent of that form nor the comment behind it belongs to it,
  // even though the form is mere metadata.
  EXPECT_EQ(read_text("; one\n\n;two\n  (Sections) ; not this\n((0 0 0 1))").cell.description,
            "; one\n\n;two\n");
  EXPECT_EQ(read_text("((0 0 0 1))").cell.description, "");
}

TEST(AscReader, ErrorsCountTheLinesWhateverTheirEnds) {
  EXPECT_EQ(read_text("; one\r\n( (Axon)\r\n (0 0 0 1)\r\n\r\n (1 x 0 1))\r\n").error,
            "cell.asc: invalid number 'x' in a point in line 5\n");
  // A string over several lines moves the count on.
  const Read after_string =
      read_text("(Description \"one\ntwo\nthree\")\n( (Axon) (0 0 0 1)\n (1 x 0 1))\n");
  EXPECT_EQ(after_string.error, "cell.asc: invalid number 'x' in a point in line 5\n");
}

// The message is stored without the file name in front and the newline behind, which the loop
// adds.
struct Failure {
  std::string_view file;
  std::string_view message;
};

TEST(AscReader, ErrorsNameTheFileAndTheLine) {
  // Where something is left open, the message names the line of the opening, as the end of the
  // file would not help to find it. A spine cut off by a ')' names both lines.
  const std::vector<Failure> failures{
      {"error_close_nothing_open.asc", "')' with nothing open in line 5"},
      {"error_open_at_end.asc", "'(' opened in line 1 is not closed at the end of the file"},
      {"error_open_in_metadata.asc", "'(' opened in line 1 is not closed at the end of the file"},
      {"error_point_not_a_number.asc", "invalid number 'abc' in a point in line 3"},
      {"error_point_decimal_comma.asc", "unexpected ',' in a point in line 3"},
      {"error_point_hexadecimal.asc", "invalid number '0x5' in a point in line 3"},
      {"error_point_infinite.asc", "invalid number '1e999' in a point in line 3"},
      {"error_point_nan.asc", "invalid number 'nan' in a point in line 3"},
      {"error_point_three_numbers.asc", "point with fewer than 4 numbers in line 3"},
      {"error_point_label_too_early.asc", "point with fewer than 4 numbers in line 3"},
      {"error_point_five_numbers.asc", "more than 4 numbers in a point in line 3"},
      {"error_tree_without_point.asc", "tree with no point in line 3"},
      {"error_point_after_terminal.asc", "point after the terminal word 'Normal' in line 7"},
      {"error_split_after_terminal.asc", "split after the terminal word 'Incomplete' in line 4"},
      {"error_unknown_word.asc", "unknown word 'Abnormal' in a tree in line 3"},
      {"error_unknown_form.asc", "unknown word 'Bogus' in a tree in line 3"},
      {"error_branch_without_point.asc", "branch with no point in line 6"},
      {"error_split_before_point.asc", "split before any point of its branch in line 2"},
      {"error_point_after_split.asc", "point after the split that ends its branch in line 8"},
      {"error_bar_outside_split.asc", "'|' outside a split in line 3"},
      {"error_spine_not_closed.asc",
       "spine opened in line 3 not closed with '>' before the ')' in line 4"},
      {"error_string_not_closed.asc", "'\"' opened in line 1 is not closed at the end of the file"},
      {"error_point_outside_tree.asc", "point outside any tree in line 2"},
      {"error_word_outside_form.asc", "unexpected 'EndOfFile' outside any form in line 5"},
      {"error_in_crlf_file.asc", "invalid number 'x' in a point in line 4"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.file);
    const Read read = read_fixture(f.file);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.error, std::string(f.file) + ": " + std::string(f.message) + "\n");
  }
}

TEST(AscReader, MessagesShowAStrayTokenShortAndPrintable) {
  // The token is cut after 40 characters and marked with dots, so the control byte behind the 100
  // letters is not shown. The space after \x01 also ends the escape in the C++ literal, which
  // would otherwise take in any hex digits that follow.
  const std::string junk = "( (Axon) (0 0 0 1) (1 " + std::string(100, 'z') + "\x01 0 1))";
  EXPECT_EQ(read_text(junk).error,
            "cell.asc: invalid number '" + std::string(40, 'z') + "...' in a point in line 1\n");
  // A short token is shown whole, with the unprintable byte written as an escape.
  EXPECT_EQ(read_text("( (Axon) (0 0 0 1) (1 \x7f 0 1))").error,
            "cell.asc: invalid number '\\x7F' in a point in line 1\n");
}

TEST(AscReader, AFailedReadIsAnError) {
  // On a POSIX system fopen can open a directory for reading, and the failure comes with the first
  // read. That gives a real read error without a special stream.
  std::FILE* directory = std::fopen(ARBORIX_TEST_DATA, "rb");
  ASSERT_NE(directory, nullptr);
  LineReader input(directory);
  const Read read = read_from(input, "data");
  // The stream was opened by the test and is closed by it, after the reading is done.
  std::fclose(directory);
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.error, "data: Is a directory\n");
}

// Blanks, empty lines and comments may come first, but the first token after them must be '('. A
// '(' inside a comment does not count, and a text with no token at all is not taken for ASC.
TEST(AscReader, RecognisesAFileByItsFirstToken) {
  struct Case {
    std::string_view text;
    bool asc;
  };
  const std::vector<Case> cases{
      {"(", true},
      {"; comment\n\n   \t(ImageCoords)", true},
      {"; comment\r\n;\r\n( (Axon)", true},
      {"; only a comment\n", false},
      {"", false},
      {" \n\n", false},
      {"\"CellBody\"", false},
      {" Point  Type  Tag      X       Y       Z  Thick   Name    Attachment", false},
      {"1 1 0 0 0 5 -1", false},
      {"; (", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::recognised(recognise_asc, c.text), c.asc) << c.text;
  }
}

// The expected result of one corpus cell. Points are a single sum here, not a list for each
// neurite as in Construct.
struct CorpusCell {
  std::string_view file;
  std::string_view types;
  std::size_t points;  // in all neurites, the dropped repetitions of branch points left out
  double length;
  int tips;
  std::size_t outline;
  std::string_view warnings;
};

// The counts and lengths come from an independent reading of the files (a short script that
// parses the text its own way), and by hand for the small cases; bio_neuron-000's 6,237 point
// lines are its 14 outline points, 5,666 tree points and 557 repeated branch points (one for
// each of the 279 splits and 278 '|'), bio_neuron-001's 5,235 its 31 outline points, 5,183 tree
// points and 21 marker points.
TEST(AscReader, ReadsTheCorpus) {
  const std::filesystem::path corpus = testing::corpus_folder("asc");
  ARBORIX_REQUIRE_CORPUS(corpus);
  const std::vector<CorpusCell> cells{
      {"bio_neuron-000.asc", "axon dendrite dendrite dendrite dendrite dendrite dendrite", 5666,
       21075.231931, 285, 14, ""},
      {"bio_neuron-001.asc", "axon dendrite dendrite dendrite", 5183, 13250.826329, 103, 31,
       "arborix: WARNING: bio_neuron-001.asc: 11 marker sets skipped, the first in line 4\n"
       "arborix: WARNING: bio_neuron-001.asc: 21 spines skipped, the first in line 1176\n"},
      {"sample.asc", "axon dendrite", 14, 32.944272, 3, 4, ""},
      {"multifurcation.asc", "dendrite", 13, 52.660415, 4, 3, ""},
      {"spine.asc", "axon", 3, 8.944272, 1, 4,
       "arborix: WARNING: spine.asc: 1 spine skipped in line 14\n"},
  };
  for (const CorpusCell& c : cells) {
    SCOPED_TRACE(c.file);
    const Read read = testing::read_path(corpus / c.file);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(types_of(read.cell), c.types);
    std::size_t points = 0;
    for (const std::size_t n : point_counts(read.cell)) points += n;
    EXPECT_EQ(points, c.points);
    // The expected lengths are written with six decimals and so may be off by 5e-7 themselves; the
    // tolerance of 1e-9 used for the fixtures would be too tight.
    EXPECT_NEAR(total_length(read.cell), c.length, 1e-5);
    // Each '|' adds one tip to the one a neurite starts with. For bio_neuron-000 that makes 7
    // neurites + 278 bars = 285.
    EXPECT_EQ(tips(read.cell), c.tips);
    EXPECT_EQ(read.cell.soma.outline.size(), c.outline);
    EXPECT_EQ(read.warnings, c.warnings);
    expect_parents_before_children(read.cell);
  }
}

// The numbers of a point are read straight from the text when they are plain decimals, and
// as tokens otherwise: either way the value strtod gives, in a tree and in a contour.
TEST(AscReader, NumbersOfAPointAsStrtodReadsThem) {
  // The rows go from plain integers to signs, missing digits around the dot, long fractions and
  // exponents. The long ones matter because a double holds every integer only up to 2^53, about
  // 9.007e15: the 16 digits of 1234567890123456 still fit, but the digits of 0.12345678901234567
  // taken as one integer do not, so collecting digits and scaling them could round wrongly.
  const std::vector<std::vector<std::string>> points{
      {"1", "2", "3", "4"},
      {"-0", "+.5", "1.", "007"},
      {"0.1", "2.675", "1.0000000000000002", "-0.3"},
      {"123456789012345", "1234567890123456", "0.12345678901234567", "-99999999999999.9"},
      {"1e1", "-2.5E-3", "+3", "4e-4"},
  };
  // A carriage return and a run of mixed blanks must part two numbers as a single space does.
  for (const std::string separator : {" ", "\t", " \t\r "}) {
    for (const auto& numbers : points) {
      std::string point = "(";
      // The separator also follows the last number, so blanks before the ')' are covered as well.
      for (const std::string& number : numbers) point += number + separator;
      point += ")";
      SCOPED_TRACE(point);
      // One text holds the point in a tree and in a contour, so that a difference between the two
      // ways of reading it shows up.
      const Read read = read_text("(" + point + " (9 9 9 1))\n(\"CellBody\" (CellBody) " + point +
                                  " (9 9 9 0) (8 9 9 0))\n");
      ASSERT_EQ(read.error, "");
      const SwcNeuritePoint& p = read.cell.neurites.at(0).points.at(0);
      const Point3 outline = read.cell.soma.outline.at(0);
      const std::vector<double> read_values{p.at.x, p.at.y, p.at.z, p.diam};
      const std::vector<double> outline_values{outline.x, outline.y, outline.z};
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The values must be the same double, so they are compared exactly and without a
        // tolerance.
        const double expected = std::strtod(numbers[i].c_str(), nullptr);
        EXPECT_EQ(read_values[i], expected) << numbers[i];
        // Since -0.0 == 0.0 is true, the comparison above would not notice a lost sign of "-0".
        EXPECT_EQ(std::signbit(read_values[i]), std::signbit(expected)) << numbers[i];
        // An outline point has no diameter, so the fourth number is checked in the tree alone.
        if (i < 3) {
          EXPECT_EQ(outline_values[i], expected) << numbers[i];
        }
      }
    }
  }
  // What only looks like plain decimals at first.
  const std::vector<std::pair<std::string, std::string>> rejected{
      {"(1-2 3 4)", "invalid number '1-2' in a point"},
      {"(1 2.5.5 3)", "invalid number '2.5.5' in a point"},
      {"(1 2 3+4)", "invalid number '3+4' in a point"},
      {"(1 2 3 4 5)", "more than 4 numbers in a point"},
      {"(1 2 3 -)", "invalid number '-' in a point"},
  };
  // The message must quote the whole token, such as '1-2', and not stop where the plain decimal
  // ends. The first three points also hold just three tokens, so the invalid number is reported
  // ahead of the missing one.
  for (const auto& [point, message] : rejected) {
    EXPECT_EQ(read_text("(" + point + ")").error, "cell.asc: " + message + " in line 1\n");
  }
}

// A failed read is no end of the input: the run ends with the system's reason, whatever the
// parse made of the text before it, as when the whole input was read first.
TEST(AscReader, AFailedReadOutranksWhatWasReadBeforeIt) {
  // The 2000 lines of 63 bytes put 126,000 bytes between the first form and the failure, so a
  // reader that takes the input in smaller pieces has already parsed that form when the read
  // fails.
  std::string comments;
  for (int i = 0; i < 2000; ++i) comments += "; " + std::string(60, 'c') + "\n";
  // Read to a normal end, the first and last texts would be good cells, the second would fail on a
  // ')' with nothing open and the third on a '(' that is not closed. All four must give the read
  // error instead.
  const std::vector<std::string> texts{
      "( (Axon) (0 0 0 1) (1 0 0 1) )\n",
      ")\n" + comments,
      "( (Axon) (0 0 0 1)\n" + comments,
      "( (Axon) (0 0 0 1) (1 0 0 1) )\n" + comments,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    testing::FailingSource source{text};
    std::FILE* stream = testing::open_failing_stream(source);
    ASSERT_NE(stream, nullptr);
    LineReader input(stream);
    const Read read = read_from(input, "cell.asc");
    std::fclose(stream);
    EXPECT_EQ(read.status, 1);
    // The reason is asked of the C library at run time, as the wording for EIO is the library's
    // own.
    EXPECT_EQ(read.error, "cell.asc: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(read.warnings, "");
  }
}

}  // namespace
}  // namespace arborix
