#include "translate/lorma_division.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "morph/tree_walk.h"
#include "translate/branches.h"
#include "util/alloc.h"

namespace arborix {
namespace {

// Puts a point that lies on an interval boundary into the later interval in spite of
// rounding in the running sum.
constexpr double kBoundaryFactor = 1.00000001;

// Divides the translation branches of one path along child links and returns its terminal
// point. A path that hands out no index (zero length everywhere) is left out of the
// topology, and the counter stays where it is: going back would hand out indices twice.
const TreePoint* divide_main_path(Accuracy accuracy, const SegmentBound& bound,
                                  const TreePoint* start, int& counter, Model& model) {
  int index = counter;
  const TreePoint* end = nullptr;
  for (const TreePoint* q = start; q != nullptr; q = end->child) {
    const BranchExtent extent = measure_branch(accuracy, q);
    end = extent.end;
    double dx = 0.0;
    make_dx_interval(branch_limit(bound, q, end), index, q, extent, dx, model);
    make_diam_intervals(index, q, end, dx, model);
  }
  if (index != counter) {
    const int last = model.lorma_index(*end);
    append_or_end(model.lorma.fcbs_args, FcbsArg{counter, last, model.lorma_index(*start->parent)},
                  "fcbs arguments list");
    counter = last + 1;
  }
  return end;
}

}  // namespace

bool diameters_close(double u, double v) {
  return std::fabs(u - v) < std::fabs(u + v) * 2e-15;
}

void translate_lorma(const Morphology& m, Accuracy accuracy, const SegmentBound& bound,
                     Model& model) {
  if (try_grow(model.lorma_indices, "lorma indices",
               [&] { model.lorma_indices.resize(m.tree_store.size()); }) != 0) {
    end_run(1);
  }
  int counter = 1;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    divide_lorma_path(accuracy, bound, root.child, counter, model);
  });
  model.n_segments = counter;
}

void divide_lorma_path(Accuracy accuracy, const SegmentBound& bound, const TreePoint* start,
                       int& counter, Model& model) {
  struct None {};
  walk_paths(
      start, None{},
      [&](const TreePoint* first, None, const TreePoint*& terminal) {
        terminal = divide_main_path(accuracy, bound, first, counter, model);
        return 0;
      },
      [](const TreePoint*, None) { return None{}; });
}

void make_dx_interval(double limit, int first, const TreePoint* start, const BranchExtent& extent,
                      double& dx, Model& model) {
  const TreePoint* end = extent.end;
  const double length = extent.length;
  if (length == 0) {
    dx = 0.0;
    const int attached = model.lorma_index(*start->parent);
    for (const TreePoint* p = start;; p = p->child) {
      model.lorma_indices[p->index] = attached;
      if (p == end) return;
    }
  }
  const int n = interval_count(length, limit, first);
  const int last = first + n - 1;
  dx = length / n;
  append_or_end(model.lorma.dx_intervals, DxInterval{first, last, dx}, "dx interval list");
  double along = 0.0;
  for (const TreePoint* p = start;; p = p->child) {
    along += p->length;
    model.lorma_indices[p->index] =
        std::min(first + static_cast<int>(along * kBoundaryFactor / dx), last);
    if (p == end) return;
  }
}

void make_diam_intervals(int& index, const TreePoint* start, const TreePoint* end, double dx,
                         Model& model) {
  LormaLists& lists = model.lorma;
  if (dx == 0) return;
  // The interval that the previous segments began but did not finish: its length so far
  // and its diameter integral.
  double partial = 0.0;
  double integral = 0.0;
  for (const TreePoint* p = start;; p = p->child) {
    double s = 0.0;  // distance along p's segment already assigned to intervals
    const int k =
        model.lorma_index(*p) + (p == end ? 1 : 0);  // intervals below k end in this segment
    if (k > index && partial > 0) {
      const double mean = (integral + diam_integral(0, dx - partial, *p)) / (2 * dx);
      add_diam_interval(index, index, mean, mean, lists);
      ++index;
      s = dx - partial;
      partial = 0.0;
      integral = 0.0;
    }
    if (k > index) {
      // The mean diameters of whole intervals inside one segment are linear in the index.
      const int first = index;
      const double d1 = diam_integral(s, s + dx, *p) / (2 * dx);
      while (k > index + 1) {
        s += dx;
        ++index;
      }
      double d2 = d1;
      if (index > first) {
        d2 = diam_integral(s, s + dx, *p) / (2 * dx);
        if (diameters_close(d1, d2)) d2 = d1;
      }
      add_diam_interval(first, index, d1, d2, lists);
      ++index;
      s += dx;
      partial = 0.0;
      integral = 0.0;
    }
    partial += p->length - s;
    integral += diam_integral(s, p->length, *p);
    if (p == end) return;
  }
}

void add_diam_interval(int first, int last, double first_diam, double last_diam,
                       LormaLists& lists) {
  std::vector<DiamInterval>& table = lists.diam_intervals;
  if (!table.empty() && first_diam == last_diam) {
    DiamInterval& previous = table.back();
    if (diameters_close(first_diam, previous.first_diam) &&
        diameters_close(first_diam, previous.last_diam)) {
      previous.last = last;
      previous.first_diam = previous.last_diam = first_diam;
      return;
    }
  }
  append_or_end(table, DiamInterval{first, last, first_diam, last_diam}, "diam interval list");
}

}  // namespace arborix
