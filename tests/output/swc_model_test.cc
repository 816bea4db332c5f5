#include "output/swc_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/model_file.h"
#include "output/swc_writer.h"
#include "support/test_support.h"
#include "support/typed_cell.h"

namespace arborix {
namespace {

using testing::TypedCell;

SwcNeuritePoint at(double x, double y, int parent, double diam = 1) {
  return {{{x, y, 0}, diam}, parent};
}

// The morphology that the SWC text of the cell's neurites reads as.
testing::Loaded import(const TypedCell& cell) {
  std::string text;
  write_swc(text, {"cell.swc", "SWC", "", std::nullopt, cell.neurites});
  return testing::load(text, "cell.swc");
}

// A four-way fork (two zero-length copies in the morphology), a fork at a root (a root copy,
// a primary neurite of its own) and spines (negative diameters) at a root and further out:
// the SWC cell is the one read, point for point, the copies gone again.
TEST(SwcModel, CopiesAreLeftOutAndTheirChildrenJoinThePointTheyCopy) {
  TypedCell cell;
  cell.neurites.push_back({NeuriteType::dendrite,
                           {at(0, -2, -1), at(0, -4, 0), at(1, -4, 1, -0.5), at(2, -4, 2),
                            at(0, -6, 1), at(-1, -4, 1), at(0, -5, 1)},
                           {}});
  cell.neurites.push_back(
      {NeuriteType::apical, {at(10, 10, -1, -2), at(11, 10, 0), at(10, 11, 0), at(10, 12, 2)}, {}});
  cell.neurites.push_back({NeuriteType::axon, {at(0, 5, -1), at(0, 9, 0)}, {}});
  const testing::Loaded loaded = import(cell);
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const Morphology& m = loaded.morphology;
  ASSERT_EQ(m.neurite_types.size(), 4u);  // the apical root's copy is a primary neurite

  const SwcCell swc = swc_cell_of(m);
  TypedCell back;
  back.neurites = swc.neurites;
  EXPECT_EQ(testing::cell_text(back), testing::cell_text(cell));
}

// A legacy cell: dendrites, and a tree that a Nevin "B" line starts, which the reader splits
// into two roots at one place; the SWC cell has them as one root with two children.
TEST(SwcModel, ALegacyRootCopyJoinsItsRoot) {
  testing::Loaded loaded = testing::load(
      " */ \n1 S 0 0 0 4\n2 T 0 4 0 4\n3 B 0 6 0 2\n4 C 0 16 0 2\n5 T 0 26 0 1\n"
      "6 C 10 6 0 1.5\n7 T 20 6 0 1\n");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const SwcCell swc = swc_cell_of(loaded.morphology);
  TypedCell back;
  back.neurites = swc.neurites;
  EXPECT_EQ(testing::cell_text(back),
            "neurite 1 dendrite\n"
            "  0 6 0 d2 ^-1\n"
            "  0 16 0 d2 ^0\n"
            "  0 26 0 d1 ^1\n"
            "  10 6 0 d1.5 ^0\n"
            "  20 6 0 d1 ^3\n");
}

// The driver's model file: the SWC text, whatever the model holds.
TEST(SwcModel, WriteModelWritesSwcForTheSwcSyntax) {
  const testing::Loaded loaded =
      testing::load("# a cell\n1 1 0 0 0 2 -1\n2 2 0 -2 0 0.5 1\n3 2 0 -9 0 0.5 2\n", "cell.swc");
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  Options options;
  options.output_syntax = OutputSyntax::swc;
  const std::string text = testing::capture_stream(
      [&](std::FILE* out) { EXPECT_EQ(write_model(out, loaded.morphology, Model{}, options), 0); });
  EXPECT_EQ(text,
            "# converted by arborix from cell.swc (SWC)\n"
            "# a cell\n"
            "# id type x y z radius parent\n"
            "1 1 0 0 0 2 -1\n"
            "2 1 0 -2 0 2 1\n"
            "3 1 0 2 0 2 1\n"
            "4 2 0 -2 0 0.5 1\n"
            "5 2 0 -9 0 0.5 4\n");
}

// A soma that is no sphere (a double cone, 0 to 6 to 0 um wide over 2 x 4 um): the sphere of
// its membrane area, 2 x 15 pi, centred halfway along it; a cylinder as long as it is wide
// (a Nevin soma of two points) keeps its radius.
TEST(SwcModel, TheSomaIsTheSphereOfItsMembraneArea) {
  struct Case {
    const char* text;
    Point3 centre;
    double radius;
  };
  for (const Case& c : {
           Case{" */ \n1 S 0 0 0 0\n2 S 0 4 0 6\n3 T 0 8 0 0\n4 B 0 8 0 2\n5 T 0 18 0 1\n",
                {0, 4, 0},
                std::sqrt(7.5)},
           Case{" */ \n1 S 0 0 0 4\n2 T 0 4 0 4\n3 B 0 6 0 2\n4 T 0 26 0 1\n", {0, 2, 0}, 2},
       }) {
    SCOPED_TRACE(c.text);
    const testing::Loaded loaded = testing::load(c.text);
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    const SwcCell swc = swc_cell_of(loaded.morphology);
    ASSERT_TRUE(swc.soma.has_value());
    EXPECT_NEAR(swc.soma->centre.x, c.centre.x, 1e-12);
    EXPECT_NEAR(swc.soma->centre.y, c.centre.y, 1e-12);
    EXPECT_NEAR(swc.soma->radius, c.radius, 1e-12);
  }
}

}  // namespace
}  // namespace arborix
