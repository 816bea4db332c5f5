/*
 * Checks the text that write_swc appends to a string, in two ways. Small hand-made cells are
 * compared with the exact lines expected. For random and corpus cells, written() reduces the soma
 * points to a sphere and writes the text, read_back() parses it again, and expect_same_cell()
 * compares the result with the original. The writer lists points depth first, so the original goes
 * through depth_first() before its points are compared by position. The comparison allows no
 * tolerance, so a single lost digit or a dropped sign fails the test.
 */
#include "output/swc_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/typed_cell.h"

namespace arborix {
namespace {

using testing::TypedCell;

// The parent is an index into the same neurite's point list, with -1 for its first point. The last
// number before it is a diameter, while the SWC text holds radii, so expected lines show half of
// it.
SwcNeuritePoint point(double x, double y, double z, double diam, int parent) {
  return {{{x, y, z}, diam}, parent};
}

TypedCell read_back(const std::string& text, CollectedWarnings& warnings) {
  return testing::read_typed(InputSyntax::swc, text, "back.swc", warnings);
}

// The sphere of a cell's soma points, as the driver hands it to the writer.
std::optional<SomaSphere> sphere_of(const TypedCell& cell) {
  // With no sphere the writer leaves out the soma lines, and the neurites start with parent -1
  // instead of parent 1.
  if (cell.soma.points.empty()) return std::nullopt;
  std::vector<SomaPoint> points;
  for (const DiamPoint& p : cell.soma.points) {
    points.push_back({p.at.x, p.at.y, p.at.z, p.diam});
  }
  return soma_sphere(points);
}

std::string written(const TypedCell& cell, std::string_view name = "cell.swc",
                    std::string_view syntax = "SWC") {
  std::string out;
  write_swc(out, {name, syntax, cell.description, sphere_of(cell), cell.neurites});
  return out;
}

TEST(SwcWriter, HeaderThreePointSomaAndNeuritesDepthFirst) {
  const SomaSphere soma{{1, 2, 3}, 0.75};
  std::vector<SwcNeurite> neurites(2);
  neurites[0].type = NeuriteType::axon;
  // Point 2 is a child of point 0 but is written after point 1's subtree.
  neurites[0].points = {point(0, 5, 0, 1, -1), point(0, 6, 0, 0.5, 0), point(1, 6, 0, 0.1, 0),
                        point(0, 7, 0, -0.2, 1)};
  neurites[1].type = NeuriteType::apical;
  // These values need careful number formatting: 0.1 + 0.2 must keep all 17 digits, 1e-7 and 1e21
  // come out with exponents, and 1.0 / 3 is halved to a radius of 0.16666666666666666.
  neurites[1].points = {point(0.1 + 0.2, 1e-7, 1e21, 1.0 / 3, -1)};
  // Text already in the string must survive, because write_swc appends and does not clear it.
  std::string out = "kept\n";
  write_swc(out,
            {"cell\n.qmx", "Tarvolin", "A traced cell\n  # already a comment\n\n", soma, neurites});
  // The newline in the name becomes a space, since otherwise the rest of the name would stand on a
  // line without a comment mark. A description line that already starts with # after its blanks
  // stays as it is, and an empty one becomes a bare #. The soma takes ids 1 to 3: the centre, then
  // y 2 - 0.75 and 2 + 0.75. Neurite points follow from id 4, so index 1 becomes id 5, and both
  // neurite roots hang on id 1. The negative diameter -0.2 keeps its sign as radius -0.1.
  EXPECT_EQ(out,
            "kept\n"
            "# converted by arborix from cell .qmx (Tarvolin)\n"
            "# A traced cell\n"
            "  # already a comment\n"
            "#\n"
            "# id type x y z radius parent\n"
            "1 1 1 2 3 0.75 -1\n"
            "2 1 1 1.25 3 0.75 1\n"
            "3 1 1 2.75 3 0.75 1\n"
            "4 2 0 5 0 0.5 1\n"
            "5 2 0 6 0 0.25 4\n"
            "6 2 0 7 0 -0.1 5\n"
            "7 2 1 6 0 0.05 4\n"
            "8 4 0.30000000000000004 1e-07 1e+21 0.16666666666666666 1\n");
}

// Once the file is in an archive, nothing else would tell the stand-in from a traced soma.
TEST(SwcWriter, AStandInSomaIsSaidToBeOneAfterTheFirstLine) {
  const std::vector<SwcNeurite> neurites;
  std::string out;
  write_swc(out, {"cell.swc", "SWC", "# traced\n", SomaSphere{{0, 0, 0}, 2}, neurites, true});
  EXPECT_TRUE(
      out.starts_with("# converted by arborix from cell.swc (SWC)\n"
                      "# the soma below is a stand-in made by arborix: the input gives no "
                      "soma of any size\n"
                      "# traced\n"))
      << out;
}

TEST(SwcWriter, WithoutSomaPointsEachNeuriteIsARoot) {
  TypedCell cell;
  cell.neurites.resize(2);
  // The type is left at its default, which is written as code 3.
  cell.neurites[0].points = {point(0, 0, 0, 2, -1), point(0, 4, 0, 1, 0)};
  cell.neurites[1].type = NeuriteType::axon;
  cell.neurites[1].points = {point(0, 0, 0, 2, -1), point(0, -4, 0, 1, 0)};
  const std::string out = written(cell);
  // Ids run on across neurites while parent indices restart, so index 0 of the second neurite is
  // written as 3. The two roots lie at one place and still stay separate. The leading newline ties
  // the match to the start of a line.
  EXPECT_NE(out.find("\n1 3 0 0 0 1 -1\n2 3 0 4 0 0.5 1\n3 2 0 0 0 1 -1\n4 2 0 -4 0 0.5 3\n"),
            std::string::npos)
      << out;
  CollectedWarnings warnings;
  const TypedCell back = read_back(out, warnings);
  EXPECT_TRUE(back.soma.points.empty());
  ASSERT_EQ(back.neurites.size(), 2u);
  EXPECT_EQ(back.neurites[1].type, NeuriteType::axon);
}

// ---- reading the output back

// A neurite's points depth first, children in index order, as the writer writes them.
std::vector<SwcNeuritePoint> depth_first(const SwcNeurite& neurite) {
  const std::size_t n = neurite.points.size();
  std::vector<std::vector<int>> children(n);
  // Starts at 1 because the first point has no parent. The other points need a parent within the
  // list, as it is used as an index without a check.
  for (std::size_t i = 1; i < n; ++i) {
    children[static_cast<std::size_t>(neurite.points[i].parent)].push_back(static_cast<int>(i));
  }
  std::vector<SwcNeuritePoint> order;
  std::vector<int> new_index(n, -1);
  // The walk begins at index 0, so the neurite must hold at least one point.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const auto i = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    SwcNeuritePoint p = neurite.points[i];
    // A parent is popped before its children are pushed, so its new index is already known here.
    p.parent = i == 0 ? -1 : new_index[static_cast<std::size_t>(p.parent)];
    new_index[i] = static_cast<int>(order.size());
    order.push_back(p);
    // Pushed in reverse so that the lowest index is popped first. With points 1 and 2 on point 0,
    // and 3 on 1, the stack gives 0, 1, 3, 2.
    stack.insert(stack.end(), children[i].rbegin(), children[i].rend());
  }
  return order;
}

// Comparing with == alone would accept -0 for 0, so the sign bit is compared as well. A NaN equals
// nothing, not even itself, and would be reported as a difference.
bool same_double(double a, double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// The soma comes back as the three points of its sphere along x, exactly.
void expect_same_cell(const TypedCell& original, const TypedCell& back) {
  const std::optional<SomaSphere> sphere = sphere_of(original);
  // Has to be an ASSERT, as the loop below indexes three points. It leaves this function but not
  // the calling test.
  ASSERT_EQ(back.soma.points.size(), sphere ? 3u : 0u);
  if (sphere) {
    const Point3 c = sphere->centre;
    const double r = sphere->radius;
    // The text holds the centre and two points offset along y, so the reader works out c.x - r and
    // c.x + r itself. The same subtraction and addition are done here, which lets the results
    // match to the last bit.
    const DiamPoint expected[] = {
        {{c.x - r, c.y, c.z}, 2 * r}, {c, 2 * r}, {{c.x + r, c.y, c.z}, 2 * r}};
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& a = expected[i];
      const auto& b = back.soma.points[i];
      EXPECT_TRUE(same_double(a.at.x, b.at.x) && same_double(a.at.y, b.at.y) &&
                  same_double(a.at.z, b.at.z) && same_double(a.diam, b.diam))
          << "soma point " << i;
    }
  }
  ASSERT_EQ(back.neurites.size(), original.neurites.size());
  for (std::size_t n = 0; n < original.neurites.size(); ++n) {
    SCOPED_TRACE("neurite " + std::to_string(n + 1));
    EXPECT_EQ(back.neurites[n].type, original.neurites[n].type);
    const std::vector<SwcNeuritePoint> expected = depth_first(original.neurites[n]);
    const std::vector<SwcNeuritePoint>& got = back.neurites[n].points;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const SwcNeuritePoint& a = expected[i];
      const SwcNeuritePoint& b = got[i];
      ASSERT_TRUE(same_double(a.at.x, b.at.x) && same_double(a.at.y, b.at.y) &&
                  same_double(a.at.z, b.at.z) && same_double(a.diam, b.diam) &&
                  a.parent == b.parent)
          << "point " << i << ": " << testing::shown_point(a.at, a.diam) << " ^" << a.parent
          << " came back as " << testing::shown_point(b.at, b.diam) << " ^" << b.parent;
    }
  }
}

// Doubles over a wide range of magnitudes, with all their digits.
double any_double(std::mt19937_64& random) {
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  // Scaling by a power of two keeps the mantissa's digits, and the magnitudes stay within 2^40,
  // about 1.1e12.
  return std::ldexp(mantissa(random), exponent(random));
}

TypedCell random_cell(std::mt19937_64& random) {
  TypedCell cell;
  // The choice 0 gives a cell without a soma, so trials also cover neurites that are roots of
  // their own.
  const int soma_points = std::array{0, 2, 3, 4, 7}[random() % 5];
  for (int i = 0; i < soma_points; ++i) {
    // Adding 1 keeps soma diameters positive, unlike neurite diameters, which may be negative
    // here.
    cell.soma.points.push_back({{any_double(random), any_double(random), any_double(random)},
                                1 + std::fabs(any_double(random))});
  }
  const int neurites = 1 + static_cast<int>(random() % 6);
  for (int n = 0; n < neurites; ++n) {
    SwcNeurite neurite;
    neurite.type =
        std::array{NeuriteType::dendrite, NeuriteType::axon, NeuriteType::apical}[random() % 3];
    const int points = 2 + static_cast<int>(random() % 299);  // a single point is no neurite
    for (int i = 0; i < points; ++i) {
      // Mostly a continuation, sometimes a branch from anywhere earlier.
      const int parent = i == 0 ? -1
                         : random() % 4 != 0
                             ? i - 1
                             : static_cast<int>(random() % static_cast<unsigned>(i));
      neurite.points.push_back(point(any_double(random), any_double(random), any_double(random),
                                     any_double(random), parent));
    }
    cell.neurites.push_back(std::move(neurite));
  }
  return cell;
}

TEST(SwcWriter, RandomBranchingCellsReadBackPointForPoint) {
  // The fixed seed gives the same generator sequence on each run, so a failing trial number can be
  // run again.
  std::mt19937_64 random(2024);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const TypedCell cell = random_cell(random);
    CollectedWarnings warnings;
    const TypedCell back = read_back(written(cell), warnings);
    EXPECT_EQ(warnings.text(), "");
    expect_same_cell(cell, back);
  }
}

TEST(SwcWriter, EveryCorpusCellReadsBackPointForPoint) {
  const std::filesystem::path corpus = testing::corpus_folder("swc");
  ARBORIX_REQUIRE_CORPUS(corpus);
  for (const char* file :
       {"v_e_purk2.CNG.swc", "c12861.CNG.swc", "v_e_moto1.CNG.swc", "ri05.CNG.swc",
        "04a_pyramidal4aACC.CNG.swc", "dCH-cobalt.CNG.swc", "2018-10-01_G-040_consensus.swc"}) {
    SCOPED_TRACE(file);
    const std::string text = testing::read_file(corpus / file);
    ASSERT_FALSE(text.empty());
    CollectedWarnings warnings;
    const TypedCell cell = testing::read_typed(InputSyntax::swc, text, file, warnings);
    const std::string out = written(cell, file);
    CollectedWarnings again;
    const TypedCell back = read_back(out, again);
    expect_same_cell(cell, back);
    // Every point keeps its type code: the same unknown types come back, as many points.
    const auto types_warned = [](const std::string& text) {
      std::string types;
      // The match stops before the first opening parenthesis, so what a warning says from there on
      // may differ between the two readings. Warnings of other kinds are left out of the
      // comparison.
      const std::regex type_warning("type [0-9]+ is not an SWC [^(]*");
      for (auto m = std::sregex_iterator(text.begin(), text.end(), type_warning);
           m != std::sregex_iterator(); ++m) {
        types += m->str() + "\n";
      }
      return types;
    };
    EXPECT_EQ(types_warned(again.text()), types_warned(warnings.text()));
    // The reader returns the comment lines as the description, marks included. The writer leaves
    // lines that already carry a mark alone, so the old description comes back unchanged between
    // the two lines it adds.
    EXPECT_EQ(back.description, "# converted by arborix from " + std::string(file) + " (SWC)\n" +
                                    cell.description + "# id type x y z radius parent\n");
  }
}

}  // namespace
}  // namespace arborix
