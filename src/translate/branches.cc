#include "translate/branches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "morph/soma.h"
#include "util/diagnostics.h"

namespace arborix {
namespace {

// Sums term(q) over the subtree from p in the order of a walk that loops along child
// lines and recurses into side branches, each side branch summed on its own and then
// added: the same rounding as that recursion, without its call depth.
template <class Term>
double subtree_sum(const TreePoint* p, Term&& term) {
  struct Pending {
    const TreePoint* resume;
    double sum;
  };
  std::vector<Pending> stack;
  double sum = 0.0;
  for (;;) {
    while (p != nullptr) {
      sum += term(*p);
      if (p->branch != nullptr) {
        stack.push_back({p->child, sum});
        sum = 0.0;
        p = p->branch;
      } else {
        p = p->child;
      }
    }
    if (stack.empty()) return sum;
    sum = stack.back().sum + sum;
    p = stack.back().resume;
    stack.pop_back();
  }
}

}  // namespace

double tree_length(const TreePoint* p) {
  return subtree_sum(p, [](const TreePoint& q) { return q.length; });
}

double tree_area(const TreePoint* p) {
  return subtree_sum(
      p, [](const TreePoint& q) { return (q.diam + q.parent->diam) * (q.length * kPi) / 2; });
}

const TreePoint* find_branch_end(Accuracy accuracy, const TreePoint* start) {
  const TreePoint* p = start;
  while (p->child != nullptr && (accuracy == Accuracy::entire_branch ||
                                 (accuracy == Accuracy::branch_points && p->branch == nullptr))) {
    p = p->child;
  }
  return p;
}

double diam_integral(double a, double b, const TreePoint& p) {
  if (p.length == 0) return 0.0;
  const double dp = p.parent->diam;
  const double slope = (p.diam - dp) / p.length;
  return ((a + b) * slope + 2 * dp) * (b - a);
}

double branch_length(const TreePoint* start, const TreePoint* end) {
  double sum = 0.0;
  for (const TreePoint* p = start;; p = p->child) {
    sum += p->length;
    if (p == end) return sum;
  }
}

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

int interval_count(double length, double limit, int made) {
  const double count = std::max(1.0, std::ceil(length / limit));
  if (!(count <= kMaxSegments - static_cast<double>(made))) {
    throw RunError{
        1, format_message("arborix: the translation needs more than %d segments\n", kMaxSegments)};
  }
  return static_cast<int>(count);
}

}  // namespace arborix
