/*
 * Checks how an input's syntax is chosen and what the chosen reader makes of it. A header line at
 * the start of some line selects a legacy reader and turns the lines above it into the
 * description; without one, the content must be recognisable as SWC or ASC, and a forced syntax
 * narrows the search. The same texts are then read from memory, from a file and from a memory
 * stream, which must agree, and the kernel's byte count shows that a file is read once. The last
 * tests follow typed formats into the linked trees and the soma.
 */
#include "readers/read_morphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/qmx_text.h"
#include "support/test_support.h"

namespace arborix {
namespace {

using testing::kQmxHeader;
using testing::Loaded;

const std::string kTree =
    "    1   MTO          0       0       0       1\n"
    "    2    NE          0       5       0       1\n";

// The reason follows the reader's line: every syntax the table looks for, by name.
TEST(ReadMorphology, WithoutHeaderNamesTheLineAfterTheLastAndTheSyntaxesLookedFor) {
  const std::string reason =
      "stdin: the input ends without a Tarvolin, Nevin, Douglas 2D or Douglas 3D header line, "
      "and its content is neither SWC nor Neurolucida ASC\n";
  struct Case {
    std::string text;
    std::string message;
  };
  // The line named is the one after the last, whether or not the last has a line end: "a\nb\nc"
  // and "a\nb\nc\n" both give 4. The last two texts are only beginnings of a header, and a line
  // must hold the whole of it.
  for (const Case& c : {Case{"", "read_neuron: error reading stdin at line 1\n"},
                        Case{"a\nb\nc\n", "read_neuron: error reading stdin at line 4\n"},
                        Case{"a\nb\nc", "read_neuron: error reading stdin at line 4\n"},
                        Case{" */\n", "read_neuron: error reading stdin at line 2\n"},
                        Case{" Point  Type\n", "read_neuron: error reading stdin at line 2\n"}}) {
    const Loaded loaded = testing::load(c.text, "stdin");
    EXPECT_EQ(loaded.status, 1);
    EXPECT_EQ(loaded.errors, c.message + reason) << c.text;
  }
}

TEST(ReadMorphology, KeepsDescriptionLinesWithBareLineEnds) {
  const std::string text = "first line\r\nsecond */ line\n" +
                           std::string(kQmxHeader.substr(0, kQmxHeader.size() - 1)) +
                           " and more\n" + kTree;
  const Loaded loaded = testing::load(text, "cell.qmx");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  EXPECT_EQ(loaded.morphology.description, "first line\nsecond */ line\n");
  EXPECT_EQ(loaded.morphology.input_syntax, InputSyntax::qmx);
  EXPECT_EQ(loaded.morphology.input_name, "cell.qmx");
}

TEST(ReadMorphology, HeaderOnTheFirstLineLeavesNoDescription) {
  const Loaded loaded = testing::load(std::string(kQmxHeader) + kTree);
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.morphology.description, "");
}

TEST(ReadMorphology, ErrorLinesCountTheDescription) {
  const Loaded loaded = testing::load("one\ntwo\n" + std::string(kQmxHeader) + "    1    CP\n");
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.errors, "cell: invalid point type  CP in line 4\n");
}

TEST(ReadMorphology, WithoutSomaPointsTheStandInIsWritten) {
  const Loaded loaded = testing::load(std::string(kQmxHeader) + kTree);
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.errors,
            "arborix: WARNING: cell: not enough soma points\n"
            "arborix: WARNING: cell: no soma of any size: a stand-in soma is written instead, a "
            "cylinder 1 um long and 1 um wide centred at (0, 0, 0) where the neurites start\n");
  EXPECT_TRUE(loaded.morphology.soma_stand_in);
  EXPECT_EQ(loaded.morphology.soma_diam, 1);
  EXPECT_EQ(loaded.morphology.soma_length, 1);
}

TEST(ReadMorphology, NoSomaAndNoNeuriteIsAnError) {
  const std::string lone_root = std::string(kQmxHeader) + kTree.substr(0, kTree.find('\n') + 1);
  for (const std::string& text : {std::string("3d\n"), lone_root}) {
    const Loaded loaded = testing::load(text, "cell.qmx");
    EXPECT_EQ(loaded.status, 1);
    EXPECT_TRUE(loaded.errors.ends_with("cell.qmx: no soma and no neurite\n")) << loaded.errors;
  }
}

// The header rows are tried in table order against the start of each line.
TEST(ReaderTable, HeaderLinesNameTheirSyntax) {
  struct Case {
    std::string_view line;
    InputSyntax syntax;
  };
  // The Tarvolin header is passed without its line end, as rows are matched against bare lines.
  // "3dx" shows that the row for "3d" asks for a prefix, not for the whole line.
  for (const Case c : {Case{kQmxHeader.substr(0, kQmxHeader.size() - 1), InputSyntax::qmx},
                       Case{" */ traced", InputSyntax::nevin},
                       Case{"branchID br.ord. seglth segdiam term", InputSyntax::douglas2d},
                       Case{"3d", InputSyntax::douglas3d}, Case{"3dx", InputSyntax::douglas3d}}) {
    const ReaderRow* row = header_row_for(c.line);
    ASSERT_NE(row, nullptr) << c.line;
    EXPECT_EQ(row->syntax, c.syntax) << c.line;
    EXPECT_FALSE(row->by_content());
  }
  for (const std::string_view line : {"", " 3d", "3", " */", "branchID"}) {
    EXPECT_EQ(header_row_for(line), nullptr) << line;
  }
  // An empty header is what marks a row as recognised by content, so a new legacy row needs its
  // header text.
  for (const ReaderRow& row : reader_table()) {
    EXPECT_NE(row.read, nullptr);
    EXPECT_EQ(row.by_content(), row.header.empty());
    EXPECT_EQ(row.name.title, name_of(row.syntax).title);
  }
}

// The columns are id, type, x, y, z, radius and parent id, with -1 for no parent. Point 1 is soma
// (type 1), and 2 and 3 are axon (type 2), so the cell has two tree points. A radius of 0.5 is a
// diameter of 1.
const std::string kSwc =
    "# a cell\n"
    "#\n"
    "1 1 0 0 0 5 -1\n"
    "2 2 0 -5 0 0.5 1\n"
    "3 2 0 -20 0 0.5 2\n";

// The fourth number of a point is its diameter, not a radius as in SWC. The contour gives the soma
// and the Apical tree the two tree points.
const std::string kAsc =
    "; a cell\n"
    "(\"CellBody\" (CellBody) (-5 0 0 0) (0 5 0 0) (5 0 0 0) (0 -5 0 0))\n"
    "((Apical) (0 5 0 1) (0 25 0 1))\n";

// No header line: the content decides, and the reader gives the description.
TEST(ReadMorphology, TypedFormatsAreRecognisedByTheirContent) {
  struct Case {
    std::string text;
    InputSyntax syntax;
    std::string description;
    NeuriteType type;
  };
  // A blank first line neither hides the SWC content nor enters the description, which keeps just
  // the leading comment lines.
  for (const Case& c : {Case{kSwc, InputSyntax::swc, "# a cell\n#\n", NeuriteType::axon},
                        Case{"\n" + kSwc, InputSyntax::swc, "# a cell\n#\n", NeuriteType::axon},
                        Case{kAsc, InputSyntax::asc, "; a cell\n", NeuriteType::apical}}) {
    const Loaded loaded = testing::load(c.text, "cell");
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    const Morphology& m = loaded.morphology;
    EXPECT_EQ(m.input_syntax, c.syntax) << c.text;
    EXPECT_EQ(m.input_name, "cell");
    EXPECT_EQ(m.description, c.description) << c.text;
    EXPECT_EQ(m.neurite_types, std::vector<NeuriteType>{c.type});
    EXPECT_EQ(m.n_tree_points, 2);
    EXPECT_FALSE(m.soma_stand_in);
    EXPECT_GT(m.soma_area, 0);
  }
  // Neither: the error of an input without a header.
  for (const std::string text : {"1 1 0 0 0 5\n(", "# only comments\n", "; (\n"}) {
    // The sum is the number of the line after the last. "1 1 0 0 0 5\n(" has one line end, plus
    // one, plus one more for the unended last line, which gives 3. Its first line has six of the
    // seven SWC columns, and in "; (" the parenthesis is part of a comment.
    EXPECT_EQ(
        testing::load(text).errors,
        "read_neuron: error reading cell at line " +
            std::to_string(std::count(text.begin(), text.end(), '\n') + 1 + !text.ends_with('\n')) +
            "\ncell: the input ends without a Tarvolin, Nevin, Douglas 2D or Douglas 3D header "
            "line, and its content is neither SWC nor Neurolucida ASC\n")
        << text;
  }
}

Options forcing(InputSyntax syntax) {
  Options options;
  options.input_syntax = syntax;
  return options;
}

// What a reading gave, to compare readings of one input.
std::string outcome(const Loaded& loaded) {
  const Morphology& m = loaded.morphology;
  // The messages are part of the comparison, so readings must agree on warnings and line numbers
  // as well. z, links and neurite types are not in it, and a difference there alone would not
  // show.
  std::string text = std::to_string(loaded.status) + "\n" + loaded.errors + m.description + "|" +
                     std::to_string(static_cast<int>(m.input_syntax)) + "|" +
                     std::to_string(m.n_tree_points) + "|" + m.soma_note + "\n";
  for (const TreePoint& p : m.tree_store) {
    text += std::to_string(p.point_number) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
            " " + std::to_string(p.diam) + "\n";
  }
  return text;
}

// Reading starts where the stream stands, so callers rewind after writing. The stream is closed
// here and must not be used afterwards.
Loaded load_through(std::FILE* stream, const Options& options) {
  EXPECT_NE(stream, nullptr);
  Loaded loaded = testing::load_stream(stream, "cell", options);
  std::fclose(stream);
  return loaded;
}

// An SWC chain of `points` points after a comment line that ends in `line_end`.
std::string swc_chain(int points, std::string_view line_end) {
  // Point 1 is the soma and each later point has the one before as parent: id 2 gives "2 3 2.25 1
  // 0 0.5 1". Only the comment takes line_end, so "\r\n" yields a text with mixed line ends.
  std::string text = "# many points" + std::string(line_end) + "1 1 0 0 0 5 -1\n";
  for (int id = 2; id <= points; ++id) {
    text += std::to_string(id) + " 3 " + std::to_string(id) + ".25 1 0 0.5 " +
            std::to_string(id - 1) + "\n";
  }
  return text;
}

// A file, an input that cannot go back (a pipe, here a stream in memory) and text in memory
// read alike: line ends with doubled carriage returns, long inputs and forced syntaxes
// included.
TEST(ReadMorphology, ReadsFilesAndPipesAsTextInMemory) {
  const std::string big_swc = swc_chain(30000, "\r\n");
  const std::string description = "first\r\r\nsecond */ line\r\n";
  struct Case {
    std::string text;
    std::optional<InputSyntax> forced;
  };
  // The first 9 characters of kAsc are its comment line, cut off so that the same line can stand
  // there with other line ends. The large SWC text, more than 800,000 bytes, puts header lines and
  // bad lines far from the start, where a reader has long begun to take the input as SWC.
  const std::vector<Case> cases{
      {"# a cell\r\r\n1 1 0 0 0 5 -1\r\n2 2 0 -5 0 0.5 1\r\r\n3 2 0 -20 0 0.5 2\r", {}},
      {"# a cell\r\n1 1 0 0 0 5 -1\r\n2 2 0 -5 0 0.5 1\r\n3 2 0 -20 0 0.5 2\r\n", InputSyntax::swc},
      {big_swc, {}},
      {big_swc, InputSyntax::swc},
      {"; a cell\r\r\n" + kAsc.substr(9) + "(\"a\r\r\n b\" (1 2 3 4))", {}},
      {"; a cell\r\n" + kAsc.substr(9), InputSyntax::asc},
      {description + std::string(kQmxHeader) + kTree, {}},
      {description + std::string(kQmxHeader) + kTree, InputSyntax::qmx},
      {big_swc + std::string(kQmxHeader) + kTree, {}},
      // A line that no SWC reading takes, with or without a header line after it.
      {big_swc + "2 3 x 0 0 1 1\n" + std::string(kQmxHeader) + kTree, {}},
      {big_swc + "2 3 x 0 0 1 1\n", {}},
      {big_swc + "3d\r\n", {}},
      {"a\r\nb\r", {}},
  };
  for (const Case& c : cases) {
    Options options;
    options.input_syntax = c.forced;
    // The reading from memory sets the standard, errors included, so a case may fail as long as it
    // fails alike in all three ways.
    const std::string expected = outcome(testing::load(c.text, "cell", options));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), file);
    std::rewind(file);
    EXPECT_EQ(outcome(load_through(file, options)), expected) << c.text.substr(0, 80);
    // fmemopen takes a writable buffer, hence the copy. It has to outlive the stream, which
    // load_through closes before bytes goes out of scope.
    std::string bytes = c.text;
    EXPECT_EQ(outcome(load_through(fmemopen(bytes.data(), bytes.size(), "r"), options)), expected)
        << c.text.substr(0, 80);
  }
}

// The bytes that this process has read so far, by the kernel's count.
long long bytes_read_so_far() {
  // rchar counts what read calls return, from the page cache too, so it sees a second pass that
  // never reaches the disk. The read of this small file itself falls into the difference between
  // two calls. -1 means no count, and the test is then skipped.
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long long bytes = -1;
  if (std::fscanf(io, "rchar: %lld", &bytes) != 1) bytes = -1;
  std::fclose(io);
  return bytes;
}

// Every input is read from the file once, whatever decides its syntax and wherever the
// reader begins: the bytes read are the file's, and at most one buffer more.
TEST(ReadMorphology, ReadsAFileOnce) {
  const std::string swc = swc_chain(20000, "\n");
  std::string asc = "; a cell\n((Dendrite) (0 0 0 1)";
  for (int i = 1; i <= 20000; ++i) asc += "\n (" + std::to_string(i) + " 0 0 1)";
  asc += ")\n";
  const std::string qmx = "a description\n" + std::string(kQmxHeader) + kTree;
  for (const std::string& text : {swc, asc, qmx, swc + qmx, std::string(200000, '\n')}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    std::rewind(file);
    const long long before = bytes_read_so_far();
    if (before < 0) GTEST_SKIP() << "no /proc/self/io";
    const Loaded loaded = load_through(file, Options{});
    const long long read = bytes_read_so_far() - before;
    const auto size = static_cast<long long>(text.size());
    // At least the size means that the file was read to its end. The upper bound tells one pass
    // from two only when the text is longer than 65536 bytes: a second pass over the 200000 line
    // ends would give 400000, against a limit of 265536.
    EXPECT_GE(read, size) << loaded.errors;
    EXPECT_LE(read, size + 65536) << loaded.errors.substr(0, 200);
  }
}

// A file that looks like SWC is read in one pass, which still finds a header line after
// its SWC lines, whatever they hold.
TEST(ReadMorphology, AHeaderLineAfterSwcLinesMakesALegacyListing) {
  const std::string qmx = std::string(kQmxHeader) + kTree;
  struct Case {
    std::string before_header;
  };
  // The added lines hold a radius that is no number, id 3 a second time, and a parent 99 that no
  // line defines. With a header further down they are all description, so errors in them must wait
  // until the input has been searched for one.
  for (const Case& c : {Case{kSwc}, Case{kSwc + "4 3 0 0 0 x 3\n"}, Case{kSwc + "3 3 0 0 0 1 3\n"},
                        Case{kSwc + "5 3 0 0 0 1 99\n# more\n"}}) {
    const Loaded loaded = testing::load(c.before_header + qmx, "cell");
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(loaded.morphology.input_syntax, InputSyntax::qmx);
    EXPECT_EQ(loaded.morphology.description, c.before_header);
    EXPECT_EQ(loaded.morphology.n_tree_points, 2);
  }
  EXPECT_EQ(testing::load(kSwc + "4 3 0 0 0 x 3\n").errors,
            "cell: radius \"x\" is not a number in line 6\n");
}

// A forced legacy syntax looks for its own header line only; the other header lines are
// description.
TEST(ReadMorphology, AForcedLegacySyntaxNeedsItsOwnHeader) {
  const std::string text = "3d\n */ \n" + std::string(kQmxHeader) + kTree;
  const Loaded qmx = testing::load(text, "cell", forcing(InputSyntax::qmx));
  ASSERT_EQ(qmx.status, 0) << qmx.errors;
  EXPECT_EQ(qmx.morphology.input_syntax, InputSyntax::qmx);
  EXPECT_EQ(qmx.morphology.description, "3d\n */ \n");
  EXPECT_EQ(qmx.morphology.n_tree_points, 2);

  const Loaded douglas2d = testing::load(text, "cell", forcing(InputSyntax::douglas2d));
  EXPECT_EQ(douglas2d.status, 1);
  EXPECT_EQ(douglas2d.errors,
            "read_neuron: error reading cell at line 6\n"
            "cell: the input ends without a Douglas 2D header line\n");
  // Content is no header either.
  const Loaded swc_as_nevin = testing::load(kSwc, "cell", forcing(InputSyntax::nevin));
  EXPECT_EQ(swc_as_nevin.errors,
            "read_neuron: error reading cell at line 6\n"
            "cell: the input ends without a Nevin header line\n");
}

// A forced typed syntax reads the whole input, header lines included.
TEST(ReadMorphology, AForcedTypedSyntaxReadsTheWholeInput) {
  const Loaded swc = testing::load(kSwc, "cell", forcing(InputSyntax::swc));
  ASSERT_EQ(swc.status, 0) << swc.errors;
  EXPECT_EQ(swc.morphology.input_syntax, InputSyntax::swc);
  EXPECT_EQ(swc.morphology.description, "# a cell\n#\n");

  const Loaded legacy =
      testing::load(std::string(kQmxHeader) + kTree, "cell", forcing(InputSyntax::swc));
  EXPECT_EQ(legacy.status, 1);
  EXPECT_TRUE(legacy.errors.starts_with("cell: ")) << legacy.errors;
  EXPECT_TRUE(legacy.errors.ends_with(" in line 1\n")) << legacy.errors;

  const Loaded asc = testing::load("3d\n" + kAsc, "cell", forcing(InputSyntax::asc));
  EXPECT_EQ(asc.status, 1);
  EXPECT_TRUE(asc.errors.ends_with(" in line 1\n")) << asc.errors;
  const Loaded asc_read = testing::load(kAsc, "cell", forcing(InputSyntax::asc));
  EXPECT_EQ(asc_read.status, 0) << asc_read.errors;
  EXPECT_EQ(asc_read.morphology.input_syntax, InputSyntax::asc);
}

// The trees of typed formats, built as the legacy readers build theirs.
TEST(TypedTrees, BifurcationIsABranchPointWithItsSideBranch) {
  const Loaded loaded = testing::load(
      "# a comment\n1 2 0 0 0 1 -1\n2 2 10 0 0 0.5 1\n3 2 20 0 0 0.5 2\n4 2 10 5 0 -0.25 2\n",
      "cell.swc");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  EXPECT_EQ(m.input_syntax, InputSyntax::swc);
  EXPECT_EQ(m.input_name, "cell.swc");
  EXPECT_EQ(m.description, "# a comment\n");
  EXPECT_EQ(loaded.errors,
            "arborix: WARNING: cell.swc: not enough soma points\n"
            "arborix: WARNING: cell.swc: no soma of any size: a stand-in soma is written instead, "
            "a cylinder 2 um long and 2 um wide centred at (0, 0, 0) where the neurites start\n");
  ASSERT_NE(m.trees, nullptr);
  EXPECT_EQ(m.trees->point_number, 1);
  EXPECT_EQ(m.trees->diam, 2);
  const TreePoint* bp = m.trees->child;
  EXPECT_EQ(bp->point_number, 2);
  EXPECT_EQ(bp->length, 10);
  EXPECT_EQ(bp->child->point_number, 3);
  ASSERT_NE(bp->branch, nullptr);
  EXPECT_EQ(bp->branch->point_number, 4);
  EXPECT_TRUE(bp->branch->spine);
  EXPECT_EQ(bp->branch->diam, 0.5);
  EXPECT_EQ(m.trees->branch, nullptr);
  EXPECT_EQ(m.n_tree_points, 4);
  EXPECT_EQ(m.n_branches, 2);
  EXPECT_EQ(m.neurite_types, (std::vector<NeuriteType>{NeuriteType::axon}));
}

// Three continuations: a zero-length copy of the point carries the second, the point
// itself the third, in id order as a legacy listing would give them.
TEST(TypedTrees, TrifurcationGetsAZeroLengthCopy) {
  const Loaded loaded = testing::load(
      "1 3 0 0 0 0.5 -1\n2 3 10 0 0 0.5 1\n3 3 20 0 0 0.5 2\n4 3 30 0 0 0.5 3\n"
      "5 3 10 10 0 0.5 2\n6 3 10 -10 0 0.5 2\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  // A point has room for one child and one side branch, so the three continuations 3, 5 and 6 of
  // point 2 need a second holder. The copy takes 3 as child and 5 as side branch, and point 2
  // keeps the copy as child and 6 as side branch.
  const TreePoint* p = m.trees->child;
  ASSERT_NE(p->child, nullptr);
  const TreePoint* copy = p->child;
  EXPECT_TRUE(copy->copy);
  EXPECT_EQ(copy->point_number, p->point_number);
  EXPECT_EQ(copy->length, 0);
  EXPECT_EQ(copy->child->point_number, 3);
  EXPECT_EQ(copy->child->child->point_number, 4);
  EXPECT_EQ(copy->branch->point_number, 5);
  EXPECT_EQ(p->branch->point_number, 6);
  EXPECT_EQ(m.n_tree_points, 6);  // the copy is none
  EXPECT_EQ(m.n_branches, 3);
}

// A root with two continuations becomes two primary neurites from the same place, both of
// the neurite's type; a neurite of one point has no segment and is left out.
TEST(TypedTrees, RootWithTwoChildrenAndLonePoints) {
  const Loaded loaded = testing::load(
      "1 4 0 0 0 0.5 -1\n2 4 5 0 0 0.5 1\n3 4 0 5 0 0.5 1\n4 2 9 9 0 0.5 -1\n"
      "5 2 0 0 0 0.5 -1\n6 2 -5 0 0 0.5 5\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  int roots = 0;
  for_each_primary_neurite(m, [&](const TreePoint&) { ++roots; });
  EXPECT_EQ(roots, 3);
  EXPECT_EQ(m.neurite_types, (std::vector<NeuriteType>{NeuriteType::apical, NeuriteType::apical,
                                                       NeuriteType::axon}));
  // The roots are 1, its copy and the point with id 5; the lone id 4 is dropped and takes no
  // number. Ids 5 and 6 therefore become points 4 and 5, and the copy adds nothing to the count of
  // five.
  const TreePoint* copy = m.trees->branch;
  EXPECT_TRUE(copy->copy);
  EXPECT_EQ(copy->child->point_number, 3);
  EXPECT_EQ(copy->branch->child->point_number, 5);  // numbers count over the whole cell
  EXPECT_EQ(m.n_tree_points, 5);
}

// A traced contour stays as the outline that the picture draws, beside the soma points
// that the reader made of it.
TEST(TypedTrees, ASomaContourStaysAsTheOutline) {
  const Loaded loaded = testing::load(
      "(\"CellBody\" (CellBody) (0 0 0 0) (0 10 0 0) (10 10 0 0) (10 0 0 0))\n", "cell.asc");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  EXPECT_EQ(loaded.errors, "");
  // The contour keeps its four corners while 21 soma points are made from it. ASC points carry no
  // numbers, so soma_first and soma_last stay 0. A soma without neurites is a valid cell.
  EXPECT_EQ(m.n_outline_points, 4);
  EXPECT_EQ(m.soma_first, 0);
  EXPECT_EQ(m.soma_last, 0);
  EXPECT_EQ(m.n_soma_points(), 21);
  EXPECT_GT(m.soma_area, 0);
  EXPECT_EQ(m.soma_note, "along the principal axis of the cell body contour");
  EXPECT_EQ(m.trees, nullptr);
}

TEST(TypedTrees, SomaPointsMakeTheCylinder) {
  const Loaded loaded = testing::load("1 1 0 0 0 2 -1\n2 1 10 0 0 3 1\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  // The points are 10 apart with diameters 4 and 6, whose mean is the 5 below. Without a contour
  // there is no outline.
  EXPECT_EQ(m.n_soma_points(), 2);
  EXPECT_DOUBLE_EQ(m.soma_length, 10);
  EXPECT_DOUBLE_EQ(m.soma_diam, 5);
  EXPECT_EQ(m.n_outline_points, 0);
}

}  // namespace
}  // namespace arborix
