/*
 * Checks the SWC reader from four sides: fixture files with their full expected cell and warnings,
 * short literal texts with their exact error messages, random branching somas measured against a
 * brute-force search, and whole cells from a corpus. The text goes through read_text, which yields
 * a typed cell and fills a warning collector, or through error_of, which yields the message of the
 * failure. Fixture cells are compared as one printed text, so a changed order, index or diameter
 * shows up as a text difference. Line numbers in the expected messages count from 1 and include
 * comment and blank lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "readers/read_morphology.h"
#include "support/test_support.h"
#include "support/typed_cell.h"

namespace arborix {
namespace {

using testing::cell_text;
using testing::TypedCell;

// The folder comes from the build through ARBORIX_TEST_DATA, so the tests do not depend on the
// directory they are run from. The bytes are handed on as text, and the bare file name is passed
// to the reader separately; that is why expected messages start with the name and not with a path.
std::string fixture(std::string_view file) {
  return testing::read_file(std::string(ARBORIX_TEST_DATA) + "/swc/" + std::string(file));
}

// The caller owns the collector, so one collector can serve several reads in a test; a test that
// counts warnings has to mind which reads came before the count.
TypedCell read_text(std::string_view text, std::string_view name, CollectedWarnings& warnings) {
  return testing::read_typed(InputSyntax::swc, text, name, warnings);
}

// The message of the RunError that reading throws, or "" when it reads.
std::string error_of(std::string_view text, std::string_view name) {
  // A failure is handed back as a value: an empty message stands for a text that read without
  // error.
  const RunError failure = testing::read_failure(InputSyntax::swc, text, name);
  // Message and exit status must agree: 0 with an empty message, 1 with any other. As an EXPECT
  // inside a helper, a mismatch is recorded against the calling test and the message is still
  // returned for its own comparison.
  EXPECT_EQ(failure.status, failure.message.empty() ? 0 : 1);
  return failure.message;
}

// The two views point at string literals, which outlive the table. The warnings are an owning
// string because many rows join them at run time from lone_neurite and literals; a view of such a
// temporary would dangle.
struct CellCase {
  std::string_view file;
  std::string_view cell;  // as cell_text shows it
  std::string warnings;
};

// The warning about a neurite of one point, which has no length and is left out.
std::string lone_neurite(std::string_view file, int line) {
  // The line is the point's line in the file, not its id, so inserting a comment line into a
  // fixture shifts the expected number.
  return "arborix: WARNING: " + std::string(file) + ": the neurite in line " +
         std::to_string(line) + " is a single point, with no length to model: it is left out\n";
}

// In the expected text d is a diameter, twice the radius in the file, and ^ is the index of the
// parent point within its own neurite, with -1 for a first point. In unsorted.swc four points
// carry ^1: they all branch from the neurite's second point, 0 20 0.
TEST(SwcReader, FixturesReadAsTheArchivesMeanThem) {
  // A one-point soma is expected as three points along x, one radius either side of the centre: x
  // 10 with d10 gives 5, 10, 15, and in numbers.swc x 0.5 with d5 gives -2, 0.5, 3. The -0 there
  // shows that the sign of a zero survives into the printed text. An empty cell text is a valid
  // result too: zero_soma.swc ends with neither soma nor neurite, because its lone point is left
  // out with a warning.
  const CellCase cases[] = {
      {"one_point_soma.swc",
       "soma from 1 soma point\n"
       "  5 20 30 d10\n"
       "  10 20 30 d10\n"
       "  15 20 30 d10\n"
       "neurite 1 dendrite\n"
       "  10 25 30 d2 ^-1\n"
       "  10 30 30 d1 ^0\n"
       "neurite 2 axon\n"
       "  5 20 30 d1.5 ^-1\n"
       "  0 20 30 d1 ^0\n",
       ""},
      // Along x around the centre, whatever axis the file put its two points on.
      {"three_point_soma.swc",
       "soma from the three-point soma\n"
       "  -4 0 0 d8\n"
       "  0 0 0 d8\n"
       "  4 0 0 d8\n",
       lone_neurite("three_point_soma.swc", 5) + lone_neurite("three_point_soma.swc", 6) +
           lone_neurite("three_point_soma.swc", 7)},
      {"three_points_not_at_r.swc",
       "soma from a path through 3 of 3 soma points\n"
       "  -10 0 0 d6\n"
       "  0 0 0 d8\n"
       "  20 0 0 d4\n",
       lone_neurite("three_points_not_at_r.swc", 5)},
      // The neurite on the left-out soma point still leaves the soma.
      {"soma_tree.swc",
       "soma from a path through 5 of 7 soma points\n"
       "  -5 0 0 d4\n"
       "  -2 0 0 d5\n"
       "  0 0 0 d6\n"
       "  2 0 0 d6\n"
       "  8 0 0 d3\n"
       "neurite 1 dendrite\n"
       "  0 3 0 d2 ^-1\n"
       "  0 4 0 d2 ^0\n",
       std::string(
           "arborix: WARNING: soma_tree.swc: 2 soma points off the longest path through the soma "
           "(the first in line 7) are left out of the soma\n") +
           lone_neurite("soma_tree.swc", 10)},
      {"soma_branch.swc",
       "soma from a path through 3 of 4 soma points\n"
       "  0 0 0 d6\n"
       "  10 0 0 d6\n"
       "  20 0 0 d6\n"
       "neurite 1 dendrite\n"
       "  10 30 0 d2 ^-1\n"
       "  10 40 0 d2 ^0\n",
       "arborix: WARNING: soma_branch.swc: the soma point in line 5 is off the longest path "
       "through the soma and is left out of the soma\n"},
      {"two_soma_trees.swc",
       "soma from a path through 3 of 5 soma points\n"
       "  10 0 0 d4\n"
       "  10 5 0 d4\n"
       "  10 9 0 d4\n",
       std::string(
           "arborix: WARNING: two_soma_trees.swc: 2 soma points off the longest path through the "
           "soma (the first in line 2) are left out of the soma\n") +
           lone_neurite("two_soma_trees.swc", 7) + lone_neurite("two_soma_trees.swc", 8)},
      {"detached_trees.swc",
       "soma from 1 soma point\n"
       "  -5 0 0 d10\n"
       "  0 0 0 d10\n"
       "  5 0 0 d10\n"
       "neurite 1 dendrite\n"
       "  0 5 0 d2 ^-1\n"
       "  0 9 0 d2 ^0\n"
       "neurite 2 axon\n"
       "  0 -5 0 d2 ^-1\n"
       "  0 -9 0 d2 ^0\n"
       "neurite 3 apical\n"
       "  20 0 0 d2 ^-1\n"
       "  25 0 0 d2 ^0\n",
       "arborix: WARNING: detached_trees.swc: 2 neurites hang from no point (parent -1; the "
       "first in line 5): they are joined to the soma\n"},
      {"no_soma.swc",
       "neurite 1 axon\n"
       "  0 0 0 d2 ^-1\n"
       "  10 0 0 d1 ^0\n"
       "neurite 2 dendrite\n"
       "  0 0 0 d2 ^-1\n"
       "  0 10 0 d2 ^0\n",
       ""},
      {"zero_soma.swc", "", lone_neurite("zero_soma.swc", 3)},
      {"unsorted.swc",
       "soma from 1 soma point\n"
       "  -5 0 0 d10\n"
       "  0 0 0 d10\n"
       "  5 0 0 d10\n"
       "neurite 1 dendrite\n"
       "  0 10 0 d3 ^-1\n"
       "  0 20 0 d2 ^0\n"
       "  0 25 0 d1 ^1\n"
       "  0 30 0 d2 ^1\n"
       "  5 25 0 d1 ^1\n"
       "  -5 25 0 d1 ^1\n",
       lone_neurite("unsorted.swc", 9)},
      {"crlf_extra_columns.swc",
       "soma from 1 soma point\n"
       "  -2 0 0 d4\n"
       "  0 0 0 d4\n"
       "  2 0 0 d4\n"
       "neurite 1 dendrite\n"
       "  0 5 0 d2 ^-1\n"
       "  0 10 0 d1 ^0\n",
       ""},
      {"unknown_types.swc",
       "neurite 1 dendrite\n"
       "  0 0 0 d2 ^-1\n"
       "  0 5 0 d2 ^0\n"
       "  0 10 0 d2 ^1\n"
       "  5 5 0 d2 ^1\n"
       "  8 5 0 d2 ^1\n",
       "arborix: WARNING: unknown_types.swc: type 0 is not an SWC soma, axon or dendrite type: "
       "its point in line 2 is read as dendrite\n"
       "arborix: WARNING: unknown_types.swc: type 5 is not an SWC soma, axon or dendrite type: "
       "its 2 points (the first in line 3) are read as dendrite\n"
       "arborix: WARNING: unknown_types.swc: type 6 is not an SWC soma, axon or dendrite type: "
       "its 2 points (the first in line 4) are read as dendrite\n"},
      {"soma_type_in_neurite.swc",
       "soma from 1 soma point\n"
       "  -5 0 0 d10\n"
       "  0 0 0 d10\n"
       "  5 0 0 d10\n"
       "neurite 1 dendrite\n"
       "  0 5 0 d2 ^-1\n"
       "  0 10 0 d2 ^0\n"
       "  0 15 0 d2 ^1\n"
       "neurite 2 axon\n"
       "  0 -5 0 d2 ^-1\n"
       "  0 -10 0 d2 ^0\n",
       "arborix: WARNING: soma_type_in_neurite.swc: type 1 is the SWC soma type, but its 2 points "
       "(the first in line 4) lie in neurites and are read as dendrite\n"},
      {"type_change.swc",
       "soma from 1 soma point\n"
       "  -3 0 0 d6\n"
       "  0 0 0 d6\n"
       "  3 0 0 d6\n"
       "neurite 1 axon\n"
       "  0 3 0 d2 ^-1\n"
       "  0 6 0 d2 ^0\n"
       "  0 9 0 d2 ^1\n"
       "  0 12 0 d2 ^2\n",
       lone_neurite("type_change.swc", 6)},
      {"negative_radius.swc",
       "soma from 1 soma point\n"
       "  -3 0 0 d6\n"
       "  0 0 0 d6\n"
       "  3 0 0 d6\n"
       "neurite 1 dendrite\n"
       "  0 3 0 d2 ^-1\n"
       "  0 4 0 d-0.5 ^0\n",
       ""},
      {"numbers.swc",
       "soma from 1 soma point\n"
       "  -2 -0 10 d5\n"
       "  0.5 -0 10 d5\n"
       "  3 -0 10 d5\n",
       lone_neurite("numbers.swc", 3)},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.file);
    CollectedWarnings warnings;
    const TypedCell cell = read_text(fixture(c.file), c.file, warnings);
    EXPECT_EQ(cell_text(cell), c.cell);
    // The whole text is compared, so an extra warning, a missing one or a different order fails as
    // much as a wrong word does.
    EXPECT_EQ(warnings.text(), c.warnings);
    for (const auto& entry : warnings.entries) EXPECT_EQ(entry.kind, WarningKind::input);
  }
}

// The description is kept as written apart from its line ends, while blank lines and comments
// after the first point stay out of it.
TEST(SwcReader, CommentLinesBeforeTheFirstPointAreTheDescription) {
  CollectedWarnings warnings;
  const TypedCell cell =
      read_text(fixture("crlf_extra_columns.swc"), "crlf_extra_columns.swc", warnings);
  // The file ends its lines in CR LF, but the description is expected with a bare newline.
  EXPECT_EQ(cell.description, "# CR LF line ends, tabs, extra columns and comments in between\n");
  // Leading and trailing spaces survive, the blank line between the two comments vanishes, and "#
  // c" is dropped because a point has come before it.
  const TypedCell indented = read_text("  # a\n\n#b  \n1 3 0 0 0 1 -1\n# c\n", "x", warnings);
  EXPECT_EQ(indented.description, "  # a\n#b  \n");
  // A text without a single point is no error: it reads as a cell that has just a description.
  EXPECT_EQ(read_text("# only a comment\n", "x", warnings).description, "# only a comment\n");
}

// The plain text supplies the expected result, so the test holds whatever form the cell takes. The
// parent is the last field of each point line, which is where a leftover return would cling and
// spoil the number.
TEST(SwcReader, LinesEndingInTwoReturnsReadAsAnyOther) {
  const std::string plain = "# a cell\n1 1 0 0 0 5 -1\n2 3 10 0 0 1 1\n3 3 20 0 0 1 2\n";
  std::string doubled;
  // Only the newline is replaced, by two returns and a newline; other characters are copied one by
  // one.
  for (const char c : plain) doubled += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  CollectedWarnings warnings;
  const TypedCell expected = read_text(plain, "x", warnings);
  const TypedCell cell = read_text(doubled, "x", warnings);
  EXPECT_EQ(cell_text(cell), cell_text(expected));
  EXPECT_EQ(cell.description, expected.description);
}

TEST(SwcReader, LongIdsStayExactWhateverTheLineLooksLike) {
  // The exponent sends these lines the careful way; a double would merge the two ids.
  CollectedWarnings warnings;
  // Both ids lie above 2^53 = 9007199254740992, where neighbouring doubles are 2 apart:
  // 12345678901234567 would round to 12345678901234568. The second point would then repeat the
  // first id and be its own parent, instead of hanging from the first point.
  const TypedCell cell = read_text(
      "12345678901234567 3 0 0 0 1e0 -1\n12345678901234568 3 0 5 0 1e0 12345678901234567\n", "x",
      warnings);
  // The ASSERT guards the index on the next line: with no neurite, neurites[0] would be out of
  // bounds.
  ASSERT_EQ(cell.neurites.size(), 1u);
  EXPECT_EQ(cell.neurites[0].points.size(), 2u);
}

// Each fixture is read under its own file name, and the prefix is added in the comparison, so the
// table holds just the part that differs. The messages end in a newline, which is part of the
// exact match.
TEST(SwcReader, EachErrorNamesTheFileAndTheLine) {
  struct ErrorCase {
    std::string_view file;
    std::string_view message;  // after "<file>: "
  };
  const ErrorCase cases[] = {
      {"error_six_numbers.swc",
       "only 6 of the 7 numbers of a point (id, type, x, y, z, radius, parent) in line 2\n"},
      {"error_not_a_number.swc", "radius \"1.2x\" is not a number in line 2\n"},
      {"error_hexadecimal.swc", "x \"0x5\" is not a number in line 2\n"},
      {"error_decimal_comma.swc", "y \"-0,95\" is not a number in line 2\n"},
      {"error_overflow.swc", "z \"1e999\" is not a finite number in line 2\n"},
      {"error_nan.swc", "radius \"nan\" is not a finite number in line 2\n"},
      {"error_fractional_id.swc", "id \"2.5\" is not a whole number in line 2\n"},
      {"error_id_zero.swc", "point id 0 is below 1 in line 1\n"},
      {"error_repeated_id.swc", "point id 2 is repeated (first in line 2) in line 4\n"},
      {"error_undefined_parent.swc", "parent 12 of point 3 is not defined in line 3\n"},
      {"error_cycle.swc",
       "point 2 is its own ancestor (its parent chain closes a cycle) in line 2\n"},
      {"error_own_parent.swc",
       "point 2 is its own ancestor (its parent chain closes a cycle) in line 2\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(error_of(fixture(c.file), c.file),
              std::string(c.file) + ": " + std::string(c.message));
  }
}

// Short texts given inline, where the exact wording and the choice between several possible errors
// matter.
TEST(SwcReader, FieldErrorsInDetail) {
  struct Case {
    // An owning string, since one row builds its text at run time around a field of 50 letters.
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"1 1 0 0 0 1 -1\n\n2 3\n",
       "cell.swc: only 2 of the 7 numbers of a point (id, type, x, y, z, "
       "radius, parent) in line 3\n"},
      // A bad field is named before the line is found short.
      {"1 1 0 abc\n", "cell.swc: y \"abc\" is not a number in line 1\n"},
      {"1 1 0 0 0 1 -1#\n", "cell.swc: parent \"-1#\" is not a number in line 1\n"},
      {"1 1 0 0 0 -INF -1\n", "cell.swc: radius \"-INF\" is not a finite number in line 1\n"},
      {"1 1 0 0 nan(12) 1 -1\n", "cell.swc: z \"nan(12)\" is not a finite number in line 1\n"},
      {"1 1 0 0 0 1e308 -1\n",
       "cell.swc: radius \"1e308\" is too large for a diameter in line 1\n"},
      {"1 3.5 0 0 0 1 -1\n", "cell.swc: type \"3.5\" is not a whole number in line 1\n"},
      {"1 1e10 0 0 0 1 -1\n", "cell.swc: type \"1e10\" is out of range in line 1\n"},
      {"1e30 1 0 0 0 1 -1\n", "cell.swc: id \"1e30\" is out of range in line 1\n"},
      {"-3 1 0 0 0 1 -1\n", "cell.swc: point id -3 is below 1 in line 1\n"},
      {"1 1 1.7e308 0 0 5e307 -1\n",
       "cell.swc: soma point 1 reaches beyond the largest number in line 1\n"},
      {"1 1 0 0 0 1 0\n", "cell.swc: parent 0 of point 1 is not defined in line 1\n"},
      {"1 1 0 0 0 1 -2\n", "cell.swc: parent -2 of point 1 is not defined in line 1\n"},
      {"1 1 0 0 0 1 -1\n2 3 1. 0 0 1 1\n3 3 .1e 0 0 1 1\n",
       "cell.swc: x \".1e\" is not a number in line 3\n"},
      {"1 1 0 0 0 1 -1\n2 3 . 0 0 1 1\n", "cell.swc: x \".\" is not a number in line 2\n"},
      {"1 1 0 0 0 1 -1\n2 3 +-1 0 0 1 1\n", "cell.swc: x \"+-1\" is not a number in line 2\n"},
      // Control characters are not printed as they are; long fields are cut short.
      {"1 1 0 0 0 \x01x -1\n", "cell.swc: radius \"\\x01x\" is not a number in line 1\n"},
      {"1 1 0 0 0 1 -1\n2 3 0 0 0 1 1\n" + std::string(50, 'a') + " 1 0 0 0 1 1\n",
       "cell.swc: id \"" + std::string(40, 'a') + "...\" is not a number in line 3\n"},
      {"1 1 0 0 0 1 -1\n2 3 0 0 0 1 1\n3 3 0 0 0 1 1e0\n1e3 3 0 0 0 1 1\n1e3 3 0 0 0 1 1\n",
       "cell.swc: point id 1000 is repeated (first in line 4) in line 5\n"},
      {"100 3 0 0 0 1 -1\n5 3 0 0 0 1 -1\n100 3 0 0 0 1 -1\n",
       "cell.swc: point id 100 is repeated (first in line 1) in line 3\n"},
      // The repeat met first in the file, and its first occurrence.
      {"5 3 0 0 0 1 -1\n7 3 0 0 0 1 -1\n7 3 0 0 0 1 -1\n5 3 0 0 0 1 -1\n5 3 0 0 0 1 -1\n",
       "cell.swc: point id 7 is repeated (first in line 2) in line 3\n"},
      // A chain that leads into a cycle: the cycle's member on the earliest line is named.
      {"1 3 0 0 0 1 2\n2 3 0 0 0 1 5\n3 3 0 0 0 1 -1\n4 3 0 0 0 1 5\n5 3 0 0 0 1 4\n",
       "cell.swc: point 4 is its own ancestor (its parent chain closes a cycle) in line 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(c.text, "cell.swc"), c.message);
  }
}

TEST(SwcReader, AFailedReadEndsTheRunWithTheSystemsReason) {
  testing::FailingSource source{"1 1 0 0 0 1 -1\n2 3 0 5 0 1 1\n"};
  std::FILE* stream = testing::open_failing_stream(source);
  ASSERT_NE(stream, nullptr);
  LineReader input(stream);
  CollectedWarnings warnings;
  // Stays empty if nothing is thrown, so a read that wrongly succeeds fails the comparison below.
  std::string message;
  try {
    testing::read_typed(InputSyntax::swc, input, "cell.swc", warnings);
  } catch (const RunError& error) {
    message = error.message;
  }
  // Closed after the catch, so the stream is released whether or not the read threw a RunError.
  std::fclose(stream);
  // The reason is taken from strerror(EIO) and not spelled out, because its wording differs
  // between platforms.
  EXPECT_EQ(message, "read_swc: error reading cell.swc at line 3\ncell.swc: " +
                         std::string(std::strerror(EIO)) + "\n");
}

// Comments and blank lines are passed over, then the first other line decides alone: the text with
// a column heading is refused although a good point line follows it. Further columns and a missing
// final newline do no harm, but all seven fields must be numbers, so "-1x" is refused. With no
// data line at all the answer is no.
TEST(SwcReader, RecognisedByItsFirstDataLine) {
  struct Case {
    std::string_view text;
    bool swc;
  };
  const Case cases[] = {
      {"# a cell\n\n  \t\n1 1 0 0 0 1 -1\n", true},
      {"1\t1\t0\t0\t0\t1\t-1\t9 labels\r\n", true},
      {"# twice converted\r\r\n1 1 0 0 0 1 -1\r\r\n", true},
      {"1 1 0 0 0 1 -1", true},
      {"1 1 0 0 0 inf -1\n", true},  // a number, rejected later with its line
      {"1 1 0 0 0 1\n", false},
      {"1 1 0 0 0 1 -1x\n", false},
      {"1 S 0 0 0 10\n", false},
      {" Point  Type  Tag      X       Y       Z  Thick\n1 1 0 0 0 1 -1\n", false},
      {"# only comments\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(testing::recognised(recognise_swc, c.text), c.swc);
  }
}

// ---- soma paths against a brute-force search

struct SomaNode {
  // Kept as the exact doubles that were drawn, so that path points can later be matched by
  // equality.
  Point3 at;
  int parent;  // index, -1 for the root
};

// The longest path by summed distance over every pair of soma points.
double brute_force_longest(const std::vector<SomaNode>& nodes) {
  // Simple on purpose: it walks the tree once from each node, quadratic work that is no burden for
  // the few dozen nodes of a trial, and shares no method with the reader except the distance
  // function.
  const std::size_t n = nodes.size();
  std::vector<std::vector<std::pair<int, double>>> next(n);
  // Starts at 1 because node 0 is the root and has no parent. Each edge is entered in both
  // directions, since the longest path may climb to a common ancestor and come down another
  // branch.
  for (std::size_t i = 1; i < n; ++i) {
    const auto p = static_cast<std::size_t>(nodes[i].parent);
    const double d = distance(nodes[i].at, nodes[p].at);
    next[i].push_back({nodes[i].parent, d});
    next[p].push_back({static_cast<int>(i), d});
  }
  double best = 0.0;
  for (std::size_t from = 0; from < n; ++from) {
    // A distance is never negative, so -1 marks a node not yet reached, and 0 stays free for the
    // start and for points that coincide with it.
    std::vector<double> reach(n, -1.0);
    std::vector<int> todo{static_cast<int>(from)};
    reach[from] = 0.0;
    while (!todo.empty()) {
      const int u = todo.back();
      todo.pop_back();
      // In a tree one path joins any two nodes, so the first distance found is final and the order
      // of the stack does not matter. With a root at 0 and children at 3 and -4 on a line, the
      // walk from the root finds 4 at most, and the walk from the child at 3 finds 3 + 4 = 7.
      best = std::max(best, reach[static_cast<std::size_t>(u)]);
      for (const auto& [v, d] : next[static_cast<std::size_t>(u)]) {
        if (reach[static_cast<std::size_t>(v)] < 0) {
          reach[static_cast<std::size_t>(v)] = reach[static_cast<std::size_t>(u)] + d;
          todo.push_back(v);
        }
      }
    }
  }
  return best;
}

// Sums the gaps between neighbours; a path of one point or none has length 0, because the loop
// starts at index 1.
double path_length(const std::vector<DiamPoint>& points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += distance(points[i - 1].at, points[i].at);
  return length;
}

// Length alone would not prove the path real, so the test also checks that its steps follow edges
// of the file, and that the points left out are counted in a warning. The fixed seed repeats the
// same trials on each run with the same standard library.
TEST(SwcReader, ABranchingSomaBecomesItsLongestPathEndToEnd) {
  std::mt19937 random(13);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    // Gives 4 to 43 points, so no trial has the one or three points of the special soma forms.
    const int n = 4 + static_cast<int>(random() % 40);
    std::vector<SomaNode> nodes;
    std::string text;
    std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
    for (int i = 0; i < n; ++i) {
      // A parent is drawn from the earlier indices, which makes the nodes one tree with root 0: no
      // cycle can arise and each parent is written before its children.
      const int parent = i == 0 ? -1 : static_cast<int>(random() % static_cast<unsigned>(i));
      // The braces evaluate from left to right, so x, y and z are drawn in that order; in a
      // function call the order would be up to the compiler.
      nodes.push_back({{coordinate(random), coordinate(random), coordinate(random)}, parent});
      char line[160];
      // 17 significant digits bring a double back unchanged from text, which the equality checks
      // below rely on. Ids are indices plus one: index 5 with parent index 2 is written as id 6
      // with parent 3, while the root keeps -1.
      std::snprintf(line, sizeof line, "%d 1 %.17g %.17g %.17g 2 %d\n", i + 1, nodes.back().at.x,
                    nodes.back().at.y, nodes.back().at.z, parent < 0 ? -1 : parent + 1);
      text += line;
    }
    CollectedWarnings warnings;
    const TypedCell cell = read_text(text, "soma.swc", warnings);
    const auto& path = cell.soma.points;
    ASSERT_GE(path.size(), 2u);
    // The two sums may add the same gaps in a different order and so round differently, hence the
    // small tolerance. Lengths are compared, not points, because the path may be given from either
    // end.
    EXPECT_NEAR(path_length(path), brute_force_longest(nodes), 1e-9);
    // Adjacent path points are parent and child in the file.
    for (std::size_t i = 1; i < path.size(); ++i) {
      // Either end of a step may be the parent: the path can run up the tree on one stretch and
      // down on the next.
      const auto is_edge = [&](const SomaNode& node) {
        if (node.parent < 0) return false;
        const Point3 p = nodes[static_cast<std::size_t>(node.parent)].at;
        const auto same = [](Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        return (same(node.at, path[i].at) && same(p, path[i - 1].at)) ||
               (same(node.at, path[i - 1].at) && same(p, path[i].at));
      };
      EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), is_edge)) << "step " << i;
    }
    // The soma is expected to hold points of the file and nothing else, so the shortfall is the
    // number left off the path.
    const std::size_t left_out = nodes.size() - path.size();
    // However many points are left out, they share one warning.
    EXPECT_EQ(warnings.entries.size(), left_out == 0 ? 0u : 1u);
    if (left_out != 0) {
      // The wording has a singular and a plural form: one point is named by its line, while for 2
      // the text must contain ": 2 soma points off".
      const std::string counted = left_out == 1
                                      ? ": the soma point in line "
                                      : ": " + std::to_string(left_out) + " soma points off";
      EXPECT_NE(warnings.text().find(counted), std::string::npos) << warnings.text();
    }
  }
}

// Points 1 to 3 lie in one place, so paths to point 4 have length 1 whether they start at point 1,
// 2 or 3. Length cannot settle that tie, and the test demands the path that keeps all four points.
// Point 3 also has a larger radius, which would be lost if it were dropped.
TEST(SwcReader, CoincidentSomaPointsAllStayOnThePath) {
  CollectedWarnings warnings;
  const TypedCell cell =
      read_text("1 1 0 0 0 2 -1\n2 1 0 0 0 2 1\n3 1 0 0 0 3 2\n4 1 0 1 0 3 3\n", "x", warnings);
  EXPECT_EQ(cell.soma.points.size(), 4u);
  EXPECT_EQ(warnings.text(), "");
}

// What counts is surface, not the number of points. Two coincident points of radius 2 and 3 still
// span a ring of area pi * (9 - 4) = 5 pi, but with equal radii they span nothing. A cone may
// start at radius 0, and a negative radius is not taken for zero.
TEST(SwcReader, ASomaOfZeroSizeIsLeftEmpty) {
  struct Case {
    std::string_view text;
    bool empty;
  };
  const Case cases[] = {
      {"1 1 5 5 5 0 -1\n", true},
      {"1 1 0 0 0 0 -1\n2 1 0 0 0 0 1\n3 1 0 0 0 0 1\n", true},  // a three-point soma
      {"1 1 0 0 0 0 -1\n2 1 0 3 0 1 1\n", false},                // a cone
      {"1 1 0 0 0 0 -1\n2 1 0 5 0 0 1\n", true},                 // no width
      {"1 1 0 0 0 2 -1\n2 1 0 0 0 2 1\n", true},                 // no length, no taper
      {"1 1 0 0 0 2 -1\n2 1 0 0 0 3 1\n", false},                // a flat ring
      {"1 1 0 0 0 -2 -1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CollectedWarnings warnings;
    const TypedCell cell = read_text(c.text, "x", warnings);
    EXPECT_EQ(cell.soma.points.empty(), c.empty);
  }
}

// ---- the corpus

struct CorpusCell {
  // The point counts come from outside the reader, so they can expose points that it loses or
  // adds.
  std::string_view file;
  int points;            // data lines, as the corpus provenance counts them
  int soma_points;       // of type 1, as it describes them
  double sphere_radius;  // one- or three-point soma; 0 for none
};

TEST(SwcReader, EveryCorpusCellReadsWithItsPointsAndSoma) {
  // The first cell has a soma point but 0.0 as its sphere, because that point has radius 0 and
  // leaves the soma empty.
  const CorpusCell cells[] = {
      {"v_e_purk2.CNG.swc", 1521, 1, 0.0},
      {"c12861.CNG.swc", 1242, 3, 11.344},
      {"v_e_moto1.CNG.swc", 562, 3, 60.0},
      {"ri05.CNG.swc", 8992, 25, 0.0},
      {"04a_pyramidal4aACC.CNG.swc", 2281, 3, 11.04},
      {"dCH-cobalt.CNG.swc", 6248, 82, 0.0},
      {"2018-10-01_G-040_consensus.swc", 34316, 0, 0.0},
  };
  const std::filesystem::path corpus = testing::corpus_folder("swc");
  ARBORIX_REQUIRE_CORPUS(corpus);
  for (const CorpusCell& c : cells) {
    SCOPED_TRACE(c.file);
    const std::string text = testing::read_file(corpus / c.file);
    ASSERT_FALSE(text.empty());
    CollectedWarnings warnings;
    const TypedCell cell = read_text(text, c.file, warnings);
    std::size_t neurite_points = 0;
    for (const SwcNeurite& neurite : cell.neurites) neurite_points += neurite.points.size();
    // The soma count comes from the table and not from the cell, because the soma is rebuilt: one
    // point may become three, and a path may leave some out. For c12861.CNG.swc the neurites must
    // hold 1242 - 3 = 1239 points, so even one point dropped as a lone neurite would fail here.
    EXPECT_EQ(neurite_points + static_cast<std::size_t>(c.soma_points),
              static_cast<std::size_t>(c.points));
    if (c.sphere_radius > 0) {
      ASSERT_EQ(cell.soma.points.size(), 3u);
      const double r = c.sphere_radius;
      // Three points along x make a cylinder of length 2r and diameter 2r, whose side is 2 pi r *
      // 2r = 4 pi r^2, the surface of the sphere. The tolerance grows with r^2 as the area does,
      // so radius 11 and radius 60 are held to the same relative precision.
      EXPECT_NEAR(testing::soma_area(cell.soma.points), 4 * std::numbers::pi * r * r, 1e-9 * r * r);
    }
  }
}

TEST(SwcReader, CorpusSomasOfNoSizeOrManyPoints) {
  CollectedWarnings warnings;
  const std::filesystem::path corpus = testing::corpus_folder("swc");
  ARBORIX_REQUIRE_CORPUS(corpus);
  const std::string dir = corpus.string() + "/";
  const std::string purkinje = testing::read_file(dir + "v_e_purk2.CNG.swc");
  ASSERT_FALSE(purkinje.empty());
  // A single soma point of radius 0.
  EXPECT_TRUE(read_text(purkinje, "p", warnings).soma.points.empty());
  // Archive types 0, 5 and 6 only, no soma.
  const TypedCell consensus =
      read_text(testing::read_file(dir + "2018-10-01_G-040_consensus.swc"), "g", warnings);
  EXPECT_TRUE(consensus.soma.points.empty());
  // The collector has also been through the purkinje read above, so the count of 3 covers both
  // cells. A read that warns must not be moved ahead of this line.
  ASSERT_EQ(warnings.entries.size(), 3u);
  // The space after the digit keeps "type 5 " from matching a longer number such as 50.
  for (const char* type : {"type 0 ", "type 5 ", "type 6 "}) {
    EXPECT_NE(warnings.text().find(type), std::string::npos) << type;
  }
  for (const char* file : {"ri05.CNG.swc", "dCH-cobalt.CNG.swc"}) {
    SCOPED_TRACE(file);
    // These somas have many points and no simple expected shape, so the test asks for a path of at
    // least two points with some surface. Their warnings go to the same collector but are no
    // longer counted.
    const TypedCell cell = read_text(testing::read_file(dir + file), file, warnings);
    EXPECT_GE(cell.soma.points.size(), 2u);
    EXPECT_GT(testing::soma_area(cell.soma.points), 0.0);
  }
}

}  // namespace
}  // namespace arborix
