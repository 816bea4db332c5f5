#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "morph/soma.h"
#include "support/test_support.h"

namespace arborix {
namespace {

constexpr std::string_view kHeader =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n";

// One point line in the listing's columns: number from 1, type 9-11, x 17, y 25, z 33,
// thickness 41.
std::string qmx(int number, std::string_view type, double x, double y, double z, double d) {
  char line[128];
  std::snprintf(line, sizeof line, "%5d   %3.3s     %7g %7g %7g %6g\n", number,
                std::string(type).c_str(), x, y, z, d);
  return line;
}

struct Loaded {
  int status;
  std::string errors;
};

Loaded load(Neuron& neuron, const std::string& body, const std::string& description = "") {
  Loaded result{};
  result.status = testing::load(neuron, description + std::string(kHeader) + body, &result.errors);
  return result;
}

// A soma outline and two trees: the first with a branch point and a spine point.
const std::string kCell = qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, "SCP", 0, 10, 0, 0) +
                          qmx(3, "SCP", 10, 10, 0, 0) + qmx(4, "SOE", 10, 0, 0, 0) +
                          qmx(5, "MTO", 10, 5, 0, 2) + qmx(6, " CP", 20, 5, 0, 2) +
                          qmx(7, " BP", 30, 5, 0, 1.5) + qmx(8, " SB", 34, 8, 0, 0.5) +
                          qmx(9, " NE", 40, 5, 0, 1) + qmx(10, " NE", 30, 15, 0, 1) +
                          qmx(11, "MTO", 0, 5, 0, 3) + qmx(12, " CP", -6, 13, 0, -2.5) +
                          qmx(13, " ES", -12, 21, 0, 2);

TEST(QmxReader, BuildsTreesAndKeepsTheOutline) {
  Neuron neuron;
  const Loaded loaded = load(neuron, kCell, "two lines\nof description\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  EXPECT_EQ(loaded.errors, "");
  EXPECT_EQ(neuron.input_syntax, 0);
  EXPECT_EQ(neuron.description, "two lines\nof description\n");
  EXPECT_EQ(neuron.n_tree_points, 9);
  EXPECT_EQ(neuron.n_branches, 3);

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
  EXPECT_EQ(p8->point_type, "SB");
  EXPECT_EQ(p8->diam, 0.5);
  EXPECT_EQ(p8->length, 5);
  EXPECT_EQ(p8->child->point_number, 9);
  EXPECT_EQ(p8->child->child, nullptr);
  const TreePoint* side = p7->branch;
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->point_number, 10);
  EXPECT_EQ(side->parent, p7);
  EXPECT_EQ(side->length, 10);

  const TreePoint* second = root->branch;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->point_number, 11);
  EXPECT_EQ(second->parent, nullptr);
  EXPECT_EQ(second->child->diam, 2.5);
  EXPECT_EQ(second->child->point_type, "SB");  // a negative thickness marks a spine
  EXPECT_EQ(second->child->child->point_number, 13);
  EXPECT_EQ(second->branch, nullptr);

  EXPECT_EQ(neuron.n_outline_points, 4);
  EXPECT_EQ(neuron.soma_first, 1);
  EXPECT_EQ(neuron.soma_last, 4);
  EXPECT_DOUBLE_EQ(neuron.outline_diam, 2 * std::sqrt(100 / kPi));
  ASSERT_EQ(neuron.n_soma_points, 4);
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
    std::string_view point_type;
  };
  for (const Case c : {Case{" SB", 1.5, 1.5, "SB"}, Case{" SB", -1.5, 1.5, ""},
                       Case{" CP", -1.5, 1.5, "SB"}, Case{" CP", 1.5, 1.5, ""}}) {
    Neuron neuron;
    ASSERT_EQ(load(neuron, qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, c.type, 1, 0, 0, c.thickness))
                  .status,
              0);
    EXPECT_EQ(neuron.trees->child->diam, c.diam);
    EXPECT_EQ(neuron.trees->child->point_type, c.point_type) << c.type << c.thickness;
  }
}

TEST(QmxReader, UnitSquareOutline) {
  Neuron neuron;
  ASSERT_EQ(load(neuron, qmx(21, "SOS", 0, 0, 0, 0) + qmx(22, "SCP", 1, 0, 0, 0) +
                             qmx(23, "SCP", 1, 1, 0, 0) + qmx(24, "SOE", 0, 1, 0, 0))
                .status,
            0);
  EXPECT_DOUBLE_EQ(neuron.outline_diam, 2 * std::sqrt(1 / kPi));
  EXPECT_EQ(neuron.n_outline_points, 4);
  EXPECT_EQ(neuron.soma_first, 21);
  EXPECT_EQ(neuron.soma_last, 24);
}

TEST(QmxReader, LaterOutlineWinsUnlessItHasNoArea) {
  const std::string big = qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, "SCP", 10, 0, 0, 0) +
                          qmx(3, "SCP", 10, 10, 0, 0) + qmx(4, "SOE", 0, 10, 0, 0);
  const std::string small = qmx(5, "SOS", 0, 0, 0, 0) + qmx(6, "SCP", 1, 0, 0, 0) +
                            qmx(7, "SOE", 1, 1, 0, 0);
  const std::string flat = qmx(8, "SOS", 0, 0, 0, 0) + qmx(9, "SCP", 1, 1, 0, 0) +
                           qmx(10, "SOE", 2, 2, 0, 0);
  Neuron later;
  ASSERT_EQ(load(later, big + small).status, 0);
  EXPECT_EQ(later.soma_first, 5);
  EXPECT_EQ(later.n_outline_points, 3);
  EXPECT_EQ(later.outline.handle->point_number, 5);
  Neuron collinear;
  ASSERT_EQ(load(collinear, big + flat).status, 0);
  EXPECT_EQ(collinear.soma_first, 1);
  EXPECT_EQ(collinear.soma_last, 4);
}

TEST(QmxReader, OtherBlocksLeaveNothing) {
  Neuron neuron;
  const Loaded loaded =
      load(neuron, qmx(1, " OS", 0, 0, 0, 0) + qmx(2, "OCP", 1, 0, 0, 0) +
                       qmx(3, " OE", 1, 1, 0, 0) + qmx(4, " DS", 0, 0, 0, 0) +
                       qmx(5, "DCP", 1, 0, 0, 0) + qmx(6, " DE", 1, 1, 0, 0));
  ASSERT_EQ(loaded.status, 0);
  EXPECT_EQ(neuron.trees, nullptr);
  EXPECT_TRUE(neuron.outline.empty());
  EXPECT_EQ(loaded.errors, "arborix: WARNING: not enough soma points\n");
}

TEST(QmxReader, SkipsLinesBeforeTheFirstPointAndStopsAtPointZero) {
  Neuron neuron;
  const Loaded loaded = load(neuron, "\n-------\n\n" + qmx(1, "MTO", 0, 0, 0, 1) +
                                         qmx(2, " NE", 3, 4, 0, 1) + "\n" +
                                         qmx(3, "CP", 0, 0, 0, 1));
  ASSERT_EQ(loaded.status, 0);
  EXPECT_EQ(neuron.n_tree_points, 2);
  EXPECT_EQ(neuron.trees->child->child, nullptr);
}

TEST(QmxReader, AcceptsCrLfAndALastLineWithoutLineEnd) {
  std::string body = qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, " NE", 3, 4, 0, 1);
  std::string crlf;
  for (const char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.pop_back();
  crlf.pop_back();  // no line end after the last point
  Neuron neuron;
  ASSERT_EQ(load(neuron, crlf).status, 0);
  ASSERT_NE(neuron.trees->child, nullptr);
  EXPECT_EQ(neuron.trees->child->point_number, 2);
  EXPECT_EQ(neuron.trees->child->diam, 1);
  EXPECT_EQ(neuron.n_tree_points, 2);
}

TEST(QmxReader, LongLinesAreReadWhole) {
  const std::string padded = qmx(1, "MTO", 0, 0, 0, 1);
  std::string line = padded.substr(0, padded.size() - 1) + std::string(700, ' ') + "  Name\n";
  Neuron neuron;
  const Loaded loaded = load(neuron, line + qmx(2, " NE", 1, 0, 0, 1), std::string(600, 'd') + "\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  EXPECT_EQ(neuron.n_tree_points, 2);
  EXPECT_EQ(neuron.description.size(), 601u);
}

TEST(QmxReader, WritesProgressEveryHundredthLine) {
  std::string body = qmx(1, "MTO", 0, 0, 0, 1);
  for (int n = 2; n <= 250; ++n) body += qmx(n, " CP", n, 0, 0, 1);
  Neuron neuron;
  const Loaded loaded = load(neuron, body);  // header on line 1, points on lines 2 to 251
  ASSERT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.errors,
            "read 100 lines\rread 200 lines\rarborix: WARNING: not enough soma points\n");
}

struct ErrorCase {
  const char* name;
  std::string body;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class QmxReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(QmxReaderErrors, ReportsTheLine) {
  Neuron neuron;
  // Description on line 1, header on line 2, points from line 3.
  const Loaded loaded = load(neuron, GetParam().body, "description\n");
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.errors, GetParam().message);
}

const std::string kTree = qmx(1, "MTO", 0, 0, 0, 1) + qmx(2, " CP", 1, 0, 0, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, QmxReaderErrors,
    ::testing::Values(
        ErrorCase{"OnlyBlankLinesAfterHeader", "\n\n\n",
                  "read_neuron: error reading cell at line 5\n"},
        ErrorCase{"ChildBeforeAnyRoot", qmx(1, " CP", 0, 0, 0, 1),
                  "cell: invalid point type  CP in line 3\n"},
        ErrorCase{"RootInsideATree", kTree + qmx(3, "MTO", 0, 0, 0, 1),
                  "cell: invalid point type MTO in line 5\n"},
        ErrorCase{"OutlineInsideATree", kTree + qmx(3, "SOS", 0, 0, 0, 1),
                  "cell: invalid point type SOS in line 5\n"},
        ErrorCase{"TtoIsNeverAllowed", qmx(1, "TTO", 0, 0, 0, 1),
                  "cell: invalid point type TTO in line 3\n"},
        ErrorCase{"BtoIsNeverAllowed", kTree + qmx(3, "BTO", 0, 0, 0, 1),
                  "cell: invalid point type BTO in line 5\n"},
        ErrorCase{"UnknownType", "\n" + qmx(1, "XYZ", 0, 0, 0, 1),
                  "cell: invalid point type XYZ in line 4\n"},
        ErrorCase{"TreePointInsideOutline", qmx(1, "SOS", 0, 0, 0, 0) + qmx(2, " CP", 0, 0, 0, 0),
                  "cell: invalid point type  CP in line 4\n"},
        ErrorCase{"ShortLineHasBlankType", kTree + "    3\n",
                  "cell: invalid point type     in line 5\n"},
        ErrorCase{"InfiniteCoordinate", kTree + "    3    CP       1e999       0       0      1\n",
                  "cell: invalid number in line 5\n"},
        ErrorCase{"NanThickness", kTree + "    3    CP           1       0       0    nan\n",
                  "cell: invalid number in line 5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arborix
