#include "readers/soma_outline.h"

#include <cmath>

#include "morph/builders.h"
#include "morph/soma.h"

namespace arborix {

void SomaOutline::start(int point_number, double x, double y, double z) {
  first_x_ = prev_x_ = x;
  first_y_ = prev_y_ = y;
  area_sum_ = 0.0;
  first_number_ = point_number;
  ++count_;
  add_outline_point(ring_, point_number, x, y, z);
}

void SomaOutline::add_edge_to(double x, double y) {
  area_sum_ += prev_x_ * y - x * prev_y_;
  prev_x_ = x;
  prev_y_ = y;
}

void SomaOutline::add(int point_number, double x, double y, double z) {
  add_edge_to(x, y);
  ++count_;
  add_outline_point(ring_, point_number, x, y, z);
}

void SomaOutline::close(Neuron& neuron, int point_number, double x, double y, double z) {
  area_sum_ += (prev_x_ * y - x * prev_y_) + (x * first_y_ - first_x_ * y);
  const double area = std::fabs(area_sum_ / 2.0);
  ++count_;
  add_outline_point(ring_, point_number, x, y, z);
  const double diameter = 2.0 * std::sqrt(area / kPi);
  if (diameter > neuron.soma_diam) {
    neuron.outline_diam = diameter;
    neuron.n_outline_points = count_;
    neuron.soma_first = first_number_;
    neuron.soma_last = point_number;
    free_outline(neuron.outline);
    neuron.outline.swap(ring_);
  } else {
    free_outline(ring_);
  }
  count_ = 0;
}

}  // namespace arborix
