#include "morph/soma.h"

#include <cmath>
#include <numbers>

#include "morph/stand_in_soma.h"
#include "util/alloc.h"

namespace arborix {
namespace {

// Needs a non-empty ring of exactly n_points points, since the sum around the ring is divided by
// that count.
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

void add_soma_point(Morphology& m, const SomaPoint& point) {
  append_or_end(m.soma_points, point, "soma 3D list");
}

void add_outline_point(OutlineRing& ring, int point_number, double x, double y, double z) {
  OutlinePoint* point = nullptr;
  if (try_allocate("allocate_bytes", "soma outline", [&] { point = &ring.store.emplace_back(); }) !=
      0) {
    end_run(1);
  }
  point->point_number = point_number;
  point->x = x;
  point->y = y;
  point->z = z;
  if (ring.handle == nullptr) {
    point->prev = point;
    point->next = point;
    ring.handle = point;
    return;
  }
  // The new point goes in on the first one's `next` side, which is the end of the `prev` walk:
  // adding A, B, C reads A, B, C along `prev`.
  OutlinePoint* first = ring.handle;
  point->prev = first;
  point->next = first->next;
  first->next->prev = point;
  first->next = point;
}

void free_outline(OutlineRing& ring) {
  ring.store.clear();
  ring.store.shrink_to_fit();
  // The handle points into the store, and empty() tests only the handle.
  ring.handle = nullptr;
}

// Two cursors leave the leftmost point in opposite directions; the one further left is cut against
// the edge the other is crossing, until they meet. The diamond (0,0), (1,1), (2,0), (1,-1) gives
// diameters 0, 2, 0 at x = 0, 1, 2: the second cut at x = 1 repeats the first and is dropped.
void soma_from_outline(Morphology& m, bool average_z) {
  if (m.n_outline_points < 3 || m.outline.empty()) return;
  if (average_z) average_outline_z(m.outline, m.n_outline_points);
  const OutlinePoint* lm = leftmost(m.outline);
  add_cross_section(m, *lm, *lm, *lm);
  const OutlinePoint* lo = lm->prev;
  const OutlinePoint* hi = lm->next;
  while (lo != hi) {
    if (lo->x <= hi->x) {
      add_cross_section(m, *hi->prev, *lo, *hi);
      lo = lo->prev;
    } else {
      add_cross_section(m, *lo->next, *hi, *lo);
      hi = hi->next;
    }
  }
  add_cross_section(m, *lo, *lo, *lo);
}

void add_cross_section(Morphology& m, const OutlinePoint& a, const OutlinePoint& b,
                       const OutlinePoint& c) {
  const auto& list = m.soma_points;
  // Where the outline folds back in x, a point left of the last section adds nothing.
  if (!list.empty() && list.back().x > b.x) return;
  SomaPoint s;
  // Without extent in x there is no slope to divide by, so the edge's own ends give the section,
  // with diameter 0 when a and c coincide.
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
  add_soma_point(m, s);
}

// Weights the mean diameter of neighbouring points by their distance. Diameters 0, 2, 0 spaced 1
// apart give length 2, diameter 4 / 4 = 1 and area 2 pi. Without length the area is 0, while
// diameter and length keep their former values.
void soma_cylinder(Morphology& m) {
  double length = 0.0;
  double weighted = 0.0;
  const auto& p = m.soma_points;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const double l = distance({p[i - 1].x, p[i - 1].y, p[i - 1].z}, {p[i].x, p[i].y, p[i].z});
    length += l;
    weighted += (p[i].diam + p[i - 1].diam) * l;
  }
  if (length > 0) {
    m.soma_diam = weighted / (2.0 * length);
    m.soma_length = length;
  }
  m.soma_area = m.soma_diam * length * std::numbers::pi;
}

void stand_in_for_soma(Morphology& m, WarningSink& warnings) {
  std::vector<DiamPoint> starts;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    append_or_end(starts, DiamPoint{root.at(), root.diam}, "neurite starts");
  });
  if (starts.empty()) throw RunError{1, m.input_name + ": no soma and no neurite\n"};
  const StandInSoma soma = stand_in_soma(starts);
  m.soma_points.clear();
  add_soma_point(m, {soma.first.x, soma.first.y, soma.first.z, soma.diam});
  add_soma_point(m, {soma.last.x, soma.last.y, soma.last.z, soma.diam});
  m.soma_stand_in = true;
  // As long as it is wide by definition, also where the coordinates are too large to tell
  // its ends apart.
  m.soma_diam = soma.diam;
  m.soma_length = soma.diam;
  m.soma_area = std::numbers::pi * soma.diam * soma.diam;
  warnings.warn(
      WarningKind::input,
      warning_line(m.input_name, format_message("no soma of any size: a stand-in soma is written "
                                                "instead, a cylinder %g um long and %g um wide "
                                                "centred at (%g, %g, %g) where the neurites start",
                                                soma.diam, soma.diam, soma.centre.x, soma.centre.y,
                                                soma.centre.z)));
}

void complete_soma(Morphology& m, bool average_z, WarningSink& warnings) {
  m.outline_z_averaged = average_z;
  if (m.soma_points.empty()) soma_from_outline(m, average_z);
  if (m.n_soma_points() >= 2) {
    soma_cylinder(m);
    if (m.soma_area != 0) return;
  } else if (m.trees != nullptr && m.trees->child != nullptr) {
    // The line that every version printed; the stand-in's warning follows it.
    warnings.warn(WarningKind::input, warning_line(m.input_name, "not enough soma points"));
  }
  stand_in_for_soma(m, warnings);
}

}  // namespace arborix
