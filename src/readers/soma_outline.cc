/*
 * Sums the shoelace formula edge by edge as outline points arrive, so closing needs no second pass
 * over the ring.
 */
#include "readers/soma_outline.h"

#include <cmath>
#include <numbers>

#include "morph/soma.h"

namespace arborix {

void SomaOutline::start(int point_number, Point3 at) {
  first_x_ = prev_x_ = at.x;
  first_y_ = prev_y_ = at.y;
  area_sum_ = 0.0;
  first_number_ = point_number;
  ++count_;
  add_outline_point(ring_, point_number, at.x, at.y, at.z);
}

void SomaOutline::add_edge_to(double x, double y) {
  area_sum_ += prev_x_ * y - x * prev_y_;
  prev_x_ = x;
  prev_y_ = y;
}

void SomaOutline::add(int point_number, Point3 at) {
  add_edge_to(at.x, at.y);
  ++count_;
  add_outline_point(ring_, point_number, at.x, at.y, at.z);
}

void SomaOutline::close(Morphology& m, int point_number, Point3 at) {
  const double x = at.x;
  const double y = at.y;
  // Adds the edge to the last point and the one back to the first: the square (0,0), (1,0), (1,1),
  // (0,1) sums to 2, giving area 1.
  area_sum_ += (prev_x_ * y - x * prev_y_) + (x * first_y_ - first_x_ * y);
  // The sum's sign follows the drawing direction.
  const double area = std::fabs(area_sum_ / 2.0);
  ++count_;
  add_outline_point(ring_, point_number, x, y, at.z);
  const double diameter = 2.0 * std::sqrt(area / std::numbers::pi);
  if (diameter > m.soma_diam) {
    m.outline_diam = diameter;
    m.n_outline_points = count_;
    m.soma_first = first_number_;
    m.soma_last = point_number;
    free_outline(m.outline);
    m.outline.swap(ring_);
  } else {
    free_outline(ring_);
  }
  // start() increments the count without resetting it, so the next outline relies on this zero.
  count_ = 0;
}

}  // namespace arborix
