/*
 * Builds the geometry of a generated cell: an ellipse-shaped soma, the walkers that start on its
 * surface, and the steps that carry them through the box. Each random function draws from the
 * caller's Random, so adding, dropping or reordering a draw changes everything generated after it.
 * A walker's position stays in whole units, while its direction and diameter are doubles that are
 * rounded only when a point is made.
 */
#include "gencell/geometry.h"

#include <algorithm>
#include <cmath>

namespace arborix::gencell {
namespace {

// Reflects once, which suffices because a step is at most 140 units. With v = 99050 it returns
// 98950 and reverses dir, so the walk heads back inside.
long long mirrored(long long v, double& dir) {
  if (v > box) {
    dir = -dir;
    return 2 * box - v;
  }
  if (v < -box) {
    dir = -dir;
    return -2 * box - v;
  }
  return v;
}

// cos(k * 22.5 degrees) for k = 0..4.
constexpr double cos_table[5] = {1.0, 0.9238795325112867, 0.7071067811865476, 0.3826834323650898,
                                 0.0};

// Sixteen points traced counter-clockwise around the soma.
std::vector<Point> soma_outline(const Soma& soma) {
  std::vector<Point> ring;
  for (int k = 0; k < 16; ++k) {
    // cos16(k - 4) serves as the sine: k = 4 gives cos16(0) = 1, the top of the ellipse.
    ring.push_back({static_cast<int>(std::lround(soma.rx * cos16(k))),
                    static_cast<int>(std::lround(soma.ry * cos16(k - 4))), 0, 0});
  }
  return ring;
}

// Seven cross-sections along the soma's x axis.
std::vector<Point> soma_profile(const Soma& soma) {
  std::vector<Point> points;
  // Stopping at t = +-0.9 keeps the end diameters above zero: ry = 400 gives 349 there.
  for (int i = -3; i <= 3; ++i) {
    double t = 0.3 * i;
    points.push_back({static_cast<int>(std::lround(soma.rx * t)), 0, 0,
                      static_cast<int>(std::lround(2 * soma.ry * std::sqrt(1 - t * t)))});
  }
  return points;
}

}  // namespace

Vec unit_vector(Random& rng) {
  for (;;) {
    Vec v{2 * rng.uniform() - 1, 2 * rng.uniform() - 1, 2 * rng.uniform() - 1};
    double n2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Rejecting points outside the ball keeps directions even; rejecting those near the centre
    // avoids dividing by almost zero.
    if (n2 > 0.01 && n2 <= 1) {
      double n = std::sqrt(n2);
      return {v.x / n, v.y / n, v.z / n};
    }
  }
}

Vec turned(Random& rng, const Vec& dir, double turn) {
  Vec j = unit_vector(rng);
  Vec v{dir.x + turn * j.x, dir.y + turn * j.y, dir.z + turn * j.z};
  double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The jitter can cancel dir, leaving nothing to normalize.
  if (n < 1e-6) return j;
  return {v.x / n, v.y / n, v.z / n};
}

void step(Random& rng, Walker& w, double turn) {
  w.dir = turned(rng, w.dir, turn);
  double len = 60 + 80 * rng.uniform();
  Point p = w.at;
  p.x = mirrored(w.at.x + static_cast<int>(std::lround(w.dir.x * len)), w.dir.x);
  p.y = mirrored(w.at.y + static_cast<int>(std::lround(w.dir.y * len)), w.dir.y);
  p.z = mirrored(w.at.z + static_cast<int>(std::lround(w.dir.z * len)), w.dir.z);
  // A reflection can land on its start: from 98970, a step of 60 reaches 99030 and mirrors to
  // 98970.
  if (p.x == w.at.x && p.y == w.at.y && p.z == w.at.z) p.x += p.x < box ? 1 : -1;
  w.at = p;
}

Point point_of(const Walker& w) {
  Point p = w.at;
  p.d = std::max(min_diam, static_cast<int>(std::lround(w.diam)));
  return p;
}

double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Soma make_soma(Random& rng) {
  return {rng.between(500, 1000), rng.between(400, 800)};
}

// Folds k into 0..15, negatives included, then uses symmetry: k = 6 gives -cos_table[2].
double cos16(int k) {
  k = ((k % 16) + 16) % 16;
  if (k <= 4) return cos_table[k];
  if (k <= 8) return -cos_table[8 - k];
  if (k <= 12) return -cos_table[k - 8];
  return cos_table[16 - k];
}

Walker root_walker(Random& rng, const Soma& soma, double diam) {
  Vec u = unit_vector(rng);
  Walker w;
  w.at = {static_cast<int>(std::lround(soma.rx * u.x)),
          static_cast<int>(std::lround(soma.ry * u.y)),
          static_cast<int>(std::lround(soma.ry * u.z)), 0};
  w.dir = u;
  w.diam = diam;
  return w;
}

SomaForms generated_soma(const Soma& soma) {
  return {soma_outline(soma), soma_profile(soma), 2.0 * soma.rx, 2.0 * soma.ry};
}

}  // namespace arborix::gencell
