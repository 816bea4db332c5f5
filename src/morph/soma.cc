#include "morph/soma.h"

#include <cmath>

#include "morph/builders.h"

namespace arborix {
namespace {

void average_outline_z(OutlineRing& ring, int n_points) {
  double sum = 0.0;
  const OutlinePoint* p = ring.handle;
  do {
    sum += p->z;
    p = p->prev;
  } while (p != ring.handle);
  const double mean = sum / n_points;
  OutlinePoint* q = ring.handle;
  do {
    q->z = mean;
    q = q->prev;
  } while (q != ring.handle);
}

const OutlinePoint* leftmost(const OutlineRing& ring) {
  const OutlinePoint* best = ring.handle;
  for (const OutlinePoint* p = ring.handle->prev; p != ring.handle; p = p->prev) {
    if (p->x < best->x) best = p;
  }
  return best;
}

}  // namespace

void soma_from_outline(Neuron& neuron) {
  if (neuron.n_outline_points < 3 || neuron.outline.empty()) return;
  if (neuron.average_z != 0) average_outline_z(neuron.outline, neuron.n_outline_points);
  const OutlinePoint* m = leftmost(neuron.outline);
  add_cross_section(neuron, *m, *m, *m);
  const OutlinePoint* lo = m->prev;
  const OutlinePoint* hi = m->next;
  while (lo != hi) {
    if (lo->x <= hi->x) {
      add_cross_section(neuron, *hi->prev, *lo, *hi);
      lo = lo->prev;
    } else {
      add_cross_section(neuron, *lo->next, *hi, *lo);
      hi = hi->next;
    }
  }
  add_cross_section(neuron, *lo, *lo, *lo);
}

void add_cross_section(Neuron& neuron, const OutlinePoint& a, const OutlinePoint& b,
                       const OutlinePoint& c) {
  const auto& list = neuron.soma_points;
  if (!list.empty() && list.back().x > b.x) return;
  SomaPoint s;
  if (a.x == c.x) {
    s = {a.x, (a.y + c.y) / 2.0, (a.z + c.z) / 2.0,
         std::sqrt((a.y - c.y) * (a.y - c.y) + (a.z - c.z) * (a.z - c.z))};
  } else {
    const double slope_y = (c.y - a.y) / (c.x - a.x);
    const double slope_z = (c.z - a.z) / (c.x - a.x);
    const double ey = (b.x - a.x) * slope_y + a.y;
    const double ez = (b.x - a.x) * slope_z + a.z;
    s = {b.x, (b.y + ey) / 2.0, (b.z + ez) / 2.0,
         std::sqrt((b.y - ey) * (b.y - ey) + (b.z - ez) * (b.z - ez))};
  }
  if (!list.empty()) {
    const SomaPoint& last = list.back();
    if (last.x == s.x && last.y == s.y && last.z == s.z && last.diam == s.diam) return;
  }
  add_soma_point(neuron, s.x, s.y, s.z, s.diam);
}

void soma_cylinder(Neuron& neuron) {
  double length = 0.0;
  double weighted = 0.0;
  const auto& p = neuron.soma_points;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double l = distance(p[i - 1].x, p[i].x, p[i - 1].y, p[i].y, p[i - 1].z, p[i].z);
    length += l;
    weighted += (p[i].diam + p[i - 1].diam) * l;
  }
  if (length > 0) {
    neuron.soma_diam = weighted / (2.0 * length);
    neuron.soma_length = length;
  }
  neuron.soma_area = neuron.soma_diam * length * kPi;
}

}  // namespace arborix
