/*
 * Sums length and surface over a subtree, finds the run of points divided as one, and turns a
 * length and a limit into a checked segment count. The run is a start and an end joined by child
 * links, and its mean diameter can tighten the length limit. No state is kept between calls.
 */
#include "translate/branches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "morph/soma.h"
#include "util/diagnostics.h"

namespace arborix {

void add_segment(TreeTotals& sum, const TreePoint& q) {
  sum.length += q.length;
  sum.area += (q.diam + q.parent->diam) * (q.length * std::numbers::pi) / 2;
}

TreeTotals joined(const TreeTotals& before, const TreeTotals& side_branch) {
  return {before.length + side_branch.length, before.area + side_branch.area};
}

// The walk loops along child lines and sums each side branch on its own before adding it,
// which rounds as a recursion into the side branches would, without its call depth.
TreeTotals tree_totals(const TreePoint* p) {
  struct Pending {
    const TreePoint* resume;
    TreeTotals sum;
  };
  std::vector<Pending> stack;
  TreeTotals sum;
  for (;;) {
    while (p != nullptr) {
      add_segment(sum, *p);
      if (p->branch != nullptr) {
        // The saved sum already includes this branch point's segment; a null child just ends that
        // line when it is resumed.
        stack.push_back({p->child, sum});
        sum = {};
        p = p->branch;
      } else {
        p = p->child;
      }
    }
    if (stack.empty()) return sum;
    const Pending& pending = stack.back();
    sum = joined(pending.sum, sum);
    // Read before the pop, which ends the life of the entry that `pending` refers to.
    p = pending.resume;
    stack.pop_back();
  }
}

BranchExtent measure_branch(Accuracy accuracy, const TreePoint* start) {
  BranchExtent extent{start, 0.0};
  // Moving p moves extent.end with it.
  const TreePoint*& p = extent.end;
  extent.length += start->length;  // from +0, as a running sum starts
  while (p->child != nullptr && (accuracy == Accuracy::entire_branch ||
                                 (accuracy == Accuracy::branch_points && p->branch == nullptr))) {
    p = p->child;
    extent.length += p->length;
  }
  return extent;
}

double diam_integral(double a, double b, const TreePoint& p) {
  if (p.length == 0) return 0.0;
  const double dp = p.parent->diam;
  const double slope = (p.diam - dp) / p.length;
  return ((a + b) * slope + 2 * dp) * (b - a);
}

// `end` must lie on the child line from `start`, or the loop runs past the last point. Diameters 2
// to 4 over length 10 give 60 / 20 = 3.
double mean_branch_diam(const TreePoint* start, const TreePoint* end) {
  double length = 0.0;
  double integral = 0.0;
  for (const TreePoint* p = start;; p = p->child) {
    length += p->length;
    integral += diam_integral(0, p->length, *p);
    if (p == end) break;
  }
  return length > 0 ? integral / (2 * length) : 0.0;
}

double branch_limit(const SegmentBound& bound, const TreePoint* start, const TreePoint* end) {
  if (bound.diam_factor == 0) return bound.length;  // m would be 0
  const double m = bound.diam_factor * mean_branch_diam(start, end);
  return (m > 0 && m < bound.length) ? m : bound.length;
}

int checked_segment_count(double count, int made) {
  // Written as a negated comparison so that NaN throws too, before a cast that would be undefined
  // for it.
  if (!(count <= kMaxSegments - static_cast<double>(made))) throw TooManySegments{};
  return static_cast<int>(count);
}

double intervals_needed(double length, double limit) {
  return std::max(1.0, std::ceil(length / limit));
}

int interval_count(double length, double limit, int made) {
  return checked_segment_count(intervals_needed(length, limit), made);
}

}  // namespace arborix
