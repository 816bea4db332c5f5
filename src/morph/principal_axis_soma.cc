#include "morph/principal_axis_soma.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "util/alloc.h"
#include "util/symmetric_eigen.h"

namespace arborix {
namespace {

Point3 minus(Point3 a, Point3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(Point3 a, Point3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// kContourSamples points at equal steps along the closed polygon, from its first point on.
std::vector<Point3> resample(std::span<const Point3> contour, double& perimeter) {
  const std::size_t n = contour.size();
  std::vector<double> edge(n);
  perimeter = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    edge[i] = distance(contour[i], contour[(i + 1) % n]);
    perimeter += edge[i];
  }
  std::vector<Point3> samples;
  samples.reserve(kContourSamples);
  std::size_t j = 0;   // the edge from contour[j] to contour[j + 1]
  double start = 0.0;  // where it begins along the perimeter
  for (int k = 0; k + 1 < kContourSamples; ++k) {
    const double s = perimeter * k / (kContourSamples - 1);
    while (j + 1 < n && start + edge[j] < s) start += edge[j++];
    const double f = edge[j] == 0.0 ? 0.0 : std::clamp((s - start) / edge[j], 0.0, 1.0);
    const Point3 a = contour[j];
    const Point3 b = contour[(j + 1) % n];
    samples.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f});
  }
  samples.push_back(contour.front());  // the perimeter's end, exactly
  return samples;
}

struct Axes {
  Point3 centre;
  Point3 major;
  Point3 minor;
};

// The sign of an eigenvector is arbitrary: its largest component is made positive, so that
// the soma points run the same way whatever the solver found.
Point3 oriented(Point3 v) {
  const double largest = std::fabs(v.x) >= std::fabs(v.y)
                             ? (std::fabs(v.x) >= std::fabs(v.z) ? v.x : v.z)
                             : (std::fabs(v.y) >= std::fabs(v.z) ? v.y : v.z);
  return largest < 0 ? Point3{-v.x, -v.y, -v.z} : v;
}

Axes axes_of(const std::vector<Point3>& points) {
  Point3 c;
  for (const Point3& p : points) {
    c.x += p.x;
    c.y += p.y;
    c.z += p.z;
  }
  const auto n = static_cast<double>(points.size());
  c = {c.x / n, c.y / n, c.z / n};
  Matrix3 scatter{};
  for (const Point3& p : points) {
    const std::array<double, 3> d{p.x - c.x, p.y - c.y, p.z - c.z};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t k = i; k < 3; ++k) scatter[i][k] += d[i] * d[k];
    }
  }
  const SymmetricEigen e = symmetric_eigen(scatter);
  Point3 minor{e.vectors[1].x, e.vectors[1].y, 0.0};
  const double length = std::hypot(minor.x, minor.y);
  // A contour traced upright with the z axis as its second: its offsets along that axis.
  minor = length > 0 ? Point3{minor.x / length, minor.y / length, 0.0} : e.vectors[1];
  return {c, oriented(e.vectors[0]), minor};
}

// A resampled point as seen from the axes: its position t along the major axis and its
// offset r along the minor one.
struct Profile {
  double t;
  double r;
};

// Keeps the side strictly increasing in t: from its far end back, a point that does not
// lie beyond the one before it goes, and the new pair is looked at again.
void make_increasing(std::vector<Profile>& side) {
  std::size_t i = side.size() - 1;
  while (i >= 1) {
    if (side[i].t <= side[i - 1].t) {
      side.erase(side.begin() + static_cast<std::ptrdiff_t>(i));
      if (i == side.size()) --i;
    } else {
      --i;
    }
  }
}

// r at t, linear between the side's points and held at its ends beyond them.
double offset_at(const std::vector<Profile>& side, double t) {
  if (t <= side.front().t) return side.front().r;
  if (t >= side.back().t) return side.back().r;
  const auto after = std::upper_bound(side.begin(), side.end(), t,
                                      [](double value, const Profile& p) { return value < p.t; });
  const Profile& a = *(after - 1);
  const Profile& b = *after;
  return a.r + (b.r - a.r) * (t - a.t) / (b.t - a.t);
}

// The two sides of the contour, each from the end of smallest t towards the other end: the
// points before the one of smallest t (counting from the one of largest t), reversed, and
// the points from it on.
std::pair<std::vector<Profile>, std::vector<Profile>> sides_of(std::vector<Profile> profile) {
  const auto largest = std::max_element(
      profile.begin(), profile.end(), [](const Profile& a, const Profile& b) { return a.t < b.t; });
  std::rotate(profile.begin(), largest, profile.end());
  const auto smallest = std::min_element(
      profile.begin(), profile.end(), [](const Profile& a, const Profile& b) { return a.t < b.t; });
  std::vector<Profile> a(profile.begin(), smallest);
  std::reverse(a.begin(), a.end());
  std::vector<Profile> b(smallest, profile.end());
  return {std::move(a), std::move(b)};
}

std::vector<DiamPoint> sections_of(std::span<const Point3> contour) {
  double perimeter = 0.0;
  const std::vector<Point3> samples = resample(contour, perimeter);
  if (perimeter == 0.0)
    return std::vector<DiamPoint>(kAxisSections, DiamPoint{contour.front(), 0.0});
  const Axes axes = axes_of(samples);
  std::vector<Profile> profile;
  profile.reserve(samples.size());
  for (const Point3& p : samples) {
    const Point3 d = minus(p, axes.centre);
    profile.push_back({dot(d, axes.major), dot(d, axes.minor)});
  }
  auto [a, b] = sides_of(std::move(profile));
  if (a.empty()) return std::vector<DiamPoint>(kAxisSections, DiamPoint{axes.centre, 0.0});
  make_increasing(a);
  make_increasing(b);
  std::vector<double> ts;
  ts.reserve(a.size() + b.size());
  for (const Profile& p : a) ts.push_back(p.t);
  for (const Profile& p : b) ts.push_back(p.t);
  std::sort(ts.begin(), ts.end());
  const double first = ts[1];
  const double last = ts[ts.size() - 2];
  std::vector<DiamPoint> sections;
  sections.reserve(kAxisSections);
  for (int k = 0; k < kAxisSections; ++k) {
    const double t = first + k * (last - first) / (kAxisSections - 1);
    const Point3 at{axes.centre.x + axes.major.x * t, axes.centre.y + axes.major.y * t,
                    axes.centre.z + axes.major.z * t};
    sections.push_back({at, std::fabs(offset_at(a, t) - offset_at(b, t))});
  }
  sections.front().diam = (sections[0].diam + sections[1].diam) / 2.0;
  const std::size_t n = sections.size();
  sections.back().diam = (sections[n - 1].diam + sections[n - 2].diam) / 2.0;
  return sections;
}

}  // namespace

std::vector<DiamPoint> principal_axis_soma(std::span<const Point3> contour) {
  std::vector<DiamPoint> sections;
  if (try_allocate("allocate_bytes", "soma points", [&] { sections = sections_of(contour); }) !=
      0) {
    end_run(1);
  }
  return sections;
}

}  // namespace arborix
