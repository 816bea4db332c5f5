#include "morph/principal_axis_soma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

// A rhombus 50 um long and 20 um wide, traced from (-25, 0): the 101 samples fall on its
// corners and lie mirrored about both axes but for the repeated first one, so the major axis
// is x and a cut at x is 20 (1 - |x| / 25) wide. The axis points to +x (its largest
// component is made positive), and the cuts run from the second smallest sample to the second
// largest: -24 to 24, since the repeated first sample is the smallest and one side drops it.
const std::vector<Point3> kRhombus{{-25, 0, 0}, {0, -10, 0}, {25, 0, 0}, {0, 10, 0}};

double rhombus_width(double x) {
  return 20 * (1 - std::fabs(x) / 25);
}

struct Placed {
  double angle{};  // turned about z, radians
  Point3 shift;
};

Point3 placed(Point3 p, const Placed& how) {
  const double c = std::cos(how.angle), s = std::sin(how.angle);
  return {c * p.x - s * p.y + how.shift.x, s * p.x + c * p.y + how.shift.y, p.z + how.shift.z};
}

TEST(PrincipalAxisSoma, CrossSectionsAlongTheLongAxisWhereverTheCellLies) {
  struct Case {
    const char* name;
    std::vector<Point3> contour;
    Placed how;
    double centre_y;     // of the axis, before placing: the repeated first sample pulls the mean
    double first = -24;  // x of the first and the last cut, before placing
    double last = 24;
  };
  std::vector<Point3> reversed{kRhombus[0], kRhombus[3], kRhombus[2], kRhombus[1]};
  std::vector<Point3> from_bottom{kRhombus[1], kRhombus[2], kRhombus[3], kRhombus[0]};
  std::vector<Point3> closed = kRhombus;
  closed.push_back(kRhombus[0]);  // the first point again: an edge of no length
  const std::vector<Case> cases{
      {"as traced", kRhombus, {}, 0},
      {"traced the other way round", reversed, {}, 0},
      {"traced from the bottom corner", from_bottom, {}, -10.0 / 101},
      {"closed by the first point", closed, {}, 0},
      {"turned by 30 degrees and moved", kRhombus, {std::numbers::pi / 6, {100, 50, 7}}, 0},
      // The axis, turned to mostly -y, is made to point the other way, to -x before the turn:
      // the cuts run from 24 to -25, where the repeated first sample is the largest and both
      // sides keep it.
      {"turned by -50 degrees", kRhombus, {-5 * std::numbers::pi / 18, {-3, 0, -1}}, 0, 24, -25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point3> contour;
    for (const Point3& p : c.contour) contour.push_back(placed(p, c.how));
    const std::vector<DiamPoint> soma = principal_axis_soma(contour);
    ASSERT_EQ(soma.size(), 21u);
    const auto x = [&](std::size_t k) {
      return c.first + static_cast<double>(k) * (c.last - c.first) / 20;
    };
    for (std::size_t k = 0; k < soma.size(); ++k) {
      const Point3 expected = placed({x(k), c.centre_y, 0}, c.how);
      EXPECT_NEAR(soma[k].at.x, expected.x, 1e-9) << k;
      EXPECT_NEAR(soma[k].at.y, expected.y, 1e-9) << k;
      EXPECT_NEAR(soma[k].at.z, expected.z, 1e-9) << k;
      // Each end is the mean of its cut and the next one in.
      const std::size_t next = k == 0 ? 1 : k == 20 ? 19 : k;
      EXPECT_NEAR(soma[k].diam, (rhombus_width(x(k)) + rhombus_width(x(next))) / 2, 1e-9) << k;
    }
  }
}

TEST(PrincipalAxisSoma, AContourOfNoExtentGivesASomaOfNoSize) {
  for (const std::vector<Point3>& contour :
       {std::vector<Point3>{{1, 2, 3}}, std::vector<Point3>{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}}) {
    const std::vector<DiamPoint> soma = principal_axis_soma(contour);
    ASSERT_EQ(soma.size(), 21u);
    for (const DiamPoint& p : soma) {
      EXPECT_EQ(p.at.x, 1);
      EXPECT_EQ(p.at.y, 2);
      EXPECT_EQ(p.at.z, 3);
      EXPECT_EQ(p.diam, 0);
    }
  }
  // Read from a file, such a soma makes way for the stand-in.
  const testing::Loaded loaded = testing::load(
      "(\"CellBody\" (CellBody) (1 2 3 0) (1 2 3 0) (1 2 3 0))\n"
      "( (Axon) (1 2 3 1) (1 9 3 1) )\n",
      "cell.asc");
  EXPECT_EQ(loaded.status, 0);
  EXPECT_TRUE(loaded.morphology.soma_stand_in);
  EXPECT_NE(loaded.errors.find("no soma of any size"), std::string::npos) << loaded.errors;
}

// Contours of every shape, in any plane, flat or a line traced back and forth: always 21
// finite points on one straight line, and widths of no less than 0.
TEST(PrincipalAxisSoma, AnyContourGivesFinitePointsOnALine) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
  for (int i = 0; i < 300; ++i) {
    std::vector<Point3> contour(3 + random() % 30);
    const int plane = i % 5;  // 0, 1: anywhere; 2: x-y; 3: x-z, upright; 4: on a line
    for (Point3& p : contour) {
      const double u = coordinate(random), v = coordinate(random), w = coordinate(random);
      p = plane == 2   ? Point3{u, v, 1}
          : plane == 3 ? Point3{u, 4, v}
          : plane == 4 ? Point3{u, 2 * u, -u}
                       : Point3{u, v, w};
    }
    const std::vector<DiamPoint> soma = principal_axis_soma(contour);
    ASSERT_EQ(soma.size(), 21u);
    const Point3 a = soma.front().at, b = soma.back().at;
    const double span = distance(a, b);
    for (const DiamPoint& p : soma) {
      ASSERT_TRUE(std::isfinite(p.at.x) && std::isfinite(p.at.y) && std::isfinite(p.at.z)) << i;
      ASSERT_TRUE(std::isfinite(p.diam) && p.diam >= 0) << i;
      // On the segment from the first point to the last.
      EXPECT_NEAR(distance(a, p.at) + distance(p.at, b), span, 1e-9 * (1 + span)) << i;
    }
    if (plane == 4) {
      EXPECT_NEAR(soma[10].diam, 0, 1e-12) << i;
    }
  }
}

// The lateral area of the frusta between the soma points, as the simulator sums it.
double frustum_area(const std::vector<SomaPoint>& points) {
  double area = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const SomaPoint& a = points[i - 1];
    const SomaPoint& b = points[i];
    const double ra = a.diam / 2, rb = b.diam / 2;
    const double h = distance({a.x, a.y, a.z}, {b.x, b.y, b.z});
    area += std::numbers::pi * (ra + rb) * std::sqrt((ra - rb) * (ra - rb) + h * h);
  }
  return area;
}

// The areas that KALVEN's own importer gives these cells' somata.
TEST(PrincipalAxisSoma, TheCorpusSomataHaveTheImportersArea) {
  const std::filesystem::path corpus = testing::corpus_folder("asc");
  ARBORIX_REQUIRE_CORPUS(corpus);
  struct Cell {
    const char* file;
    double area;
  };
  for (const Cell& c : {Cell{"bio_neuron-000.asc", 478}, Cell{"bio_neuron-001.asc", 415}}) {
    SCOPED_TRACE(c.file);
    const testing::Loaded loaded =
        testing::load(testing::read_file((corpus / c.file).string()), c.file);
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    const Morphology& m = loaded.morphology;
    EXPECT_EQ(m.soma_note, "along the principal axis of the cell body contour");
    ASSERT_EQ(m.n_soma_points(), 21);
    EXPECT_NEAR(frustum_area(m.soma_points), c.area, 0.01 * c.area);
    EXPECT_GT(m.n_outline_points, 0);  // kept for the picture
  }
}

}  // namespace
}  // namespace arborix
