#include "morph/membrane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace arborix {
namespace {

constexpr double pi = std::numbers::pi;

// Areas worked out by hand: a cylinder, a cone (slant 5 from a 3-4-5 triangle), a flat
// annulus where the points coincide, and a spine's negative diameter counted by size.
TEST(Membrane, FrustumAreasAreTheLateralSurfacesWithTheirSlant) {
  struct Case {
    double a, b, length, area;
  };
  for (const Case& c : {Case{2, 2, 3, 6 * pi}, Case{0, 6, 4, 15 * pi}, Case{6, 2, 0, 8 * pi},
                        Case{-2, 2, 3, 6 * pi}, Case{0, 0, 7, 0}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.length);
    EXPECT_NEAR(frustum_area(c.a, c.b, c.length), c.area, 1e-12 * (1 + c.area));
  }
}

TEST(Membrane, SomaAreaSumsTheFrustumsInOrder) {
  // A double cone: 0 to 6 um wide over 4 um, back to 0 over 4 um.
  const std::vector<SomaPoint> points{{0, 0, 0, 0}, {4, 0, 0, 6}, {4, 4, 0, 0}};
  EXPECT_NEAR(soma_membrane_area(points), 30 * pi, 1e-12);
  EXPECT_EQ(soma_membrane_area(std::vector<SomaPoint>{{1, 2, 3, 4}}), 0.0);
}

// The three points a one- or three-point soma is read as, and a stand-in's two: the radius
// and the centre come back bit for bit, whatever the rounding of their coordinates.
TEST(Membrane, ASphereCylinderKeepsItsRadiusAndCentreExactly) {
  const double r = 0.3;
  const Point3 c{0.1, 0.7, -3.3};
  const std::vector<SomaPoint> three{
      {c.x - r, c.y, c.z, 2 * r}, {c.x, c.y, c.z, 2 * r}, {c.x + r, c.y, c.z, 2 * r}};
  const SomaSphere sphere = soma_sphere(three);
  EXPECT_EQ(sphere.radius, r);
  EXPECT_EQ(sphere.centre.x, c.x);
  EXPECT_EQ(sphere.centre.y, c.y);
  EXPECT_EQ(sphere.centre.z, c.z);

  const std::vector<SomaPoint> two{{1.5, 2, 2, 3}, {4.5, 2, 2, 3}};
  const SomaSphere stand_in = soma_sphere(two);
  EXPECT_EQ(stand_in.radius, 1.5);
  EXPECT_EQ(stand_in.centre.x, 3.0);
}

// Any other soma: the sphere of the same membrane area, at the point halfway along the path
// through its points (where the model connects the neurites), between points or on one.
TEST(Membrane, AnyOtherSomaBecomesTheSphereOfItsAreaHalfwayAlongIt) {
  const std::vector<SomaPoint> bent{{0, 0, 0, 0}, {4, 0, 0, 6}, {4, 2, 0, 2}};
  const SomaSphere sphere = soma_sphere(bent);
  const double area = 15 * pi + pi * 4 * std::hypot(2.0, 2.0);
  EXPECT_NEAR(4 * pi * sphere.radius * sphere.radius, area, 1e-9);
  EXPECT_NEAR(sphere.centre.x, 3.0, 1e-12);  // 3 of the path's 6 um
  EXPECT_NEAR(sphere.centre.y, 0.0, 1e-12);

  const std::vector<SomaPoint> even{{0, 0, 0, 2}, {1, 0, 0, 3}, {2, 0, 0, 2}, {3, 0, 5, 1}};
  EXPECT_NEAR(soma_sphere(even).centre.z, 5 * (std::sqrt(26.0) - 2) / (2 * std::sqrt(26.0)), 1e-12);

  // All points at one place: no path to halve, the first point's place.
  const std::vector<SomaPoint> still{{1, 1, 1, 2}, {1, 1, 1, 4}};
  EXPECT_EQ(soma_sphere(still).centre.x, 1.0);
  EXPECT_NEAR(soma_sphere(still).radius, std::sqrt(3.0 / 4), 1e-12);  // an annulus of 3 pi
}

}  // namespace
}  // namespace arborix
