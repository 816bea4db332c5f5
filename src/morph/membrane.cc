#include "morph/membrane.h"

#include <cmath>
#include <numbers>

namespace arborix {
namespace {

Point3 at(const SomaPoint& p) {
  return {p.x, p.y, p.z};
}

double path_length(std::span<const SomaPoint> points) {
  double length = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += distance(at(points[i - 1]), at(points[i]));
  return length;
}

// A soma point that lies within rounding of the half-way mark is taken as it is, so that
// the centre of a sphere's three points comes back exactly.
Point3 halfway(std::span<const SomaPoint> points, double length) {
  const double half = length / 2;
  const double slack = 1e-9 * length;
  double walked = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point3 a = at(points[i - 1]);
    const Point3 b = at(points[i]);
    if (std::fabs(walked - half) <= slack) return a;
    const double step = distance(a, b);
    if (walked + step >= half - slack) {
      if (std::fabs(walked + step - half) <= slack || step == 0) return b;
      const double t = (half - walked) / step;
      return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    }
    walked += step;
  }
  return at(points.front());
}

// A cylinder as long as it is wide is the sphere that it stands for (a one- or three-point
// soma as read, a stand-in): its radius is kept, as the area would round it.
bool is_sphere_cylinder(std::span<const SomaPoint> points, double length) {
  const double diam = std::fabs(points.front().diam);
  for (const SomaPoint& p : points) {
    if (std::fabs(p.diam) != diam) return false;
  }
  return diam > 0 && std::fabs(length - diam) <= 1e-9 * diam;
}

}  // namespace

double frustum_area(double diam_a, double diam_b, double length) {
  const double ra = std::fabs(diam_a) / 2;
  const double rb = std::fabs(diam_b) / 2;
  return std::numbers::pi * (ra + rb) * std::hypot(ra - rb, length);
}

double soma_membrane_area(std::span<const SomaPoint> points) {
  double area = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    area += frustum_area(points[i - 1].diam, points[i].diam,
                         distance(at(points[i - 1]), at(points[i])));
  }
  return area;
}

SomaSphere soma_sphere(std::span<const SomaPoint> points) {
  if (points.empty()) return {};
  const double length = path_length(points);
  const Point3 centre = halfway(points, length);
  if (is_sphere_cylinder(points, length)) return {centre, std::fabs(points.front().diam) / 2};
  return {centre, std::sqrt(soma_membrane_area(points) / (4 * std::numbers::pi))};
}

}  // namespace arborix
