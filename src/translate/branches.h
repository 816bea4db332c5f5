// Translation branches and the measures both divisions share.
#pragma once

#include "morph/morphology.h"
#include "util/vocabulary.h"

namespace arborix {

// The length and the surface of the subtree from p (later side branches included).
struct TreeTotals {
  double length{};
  double area{};
};
TreeTotals tree_totals(const TreePoint* p);

// The two steps of that sum, for a walk that visits the points in its order: a point's
// segment is added as it is met, and a side branch is summed on its own, from zero, and then
// added to the sum made before it.
void add_segment(TreeTotals& sum, const TreePoint& q);
TreeTotals joined(const TreeTotals& before, const TreeTotals& side_branch);

// The end of the translation branch from `start`: the end of its path over each entire
// branch, else the first branch point (or terminal point), or `start` itself between
// points; and the sum of the lengths of its points from `start` to that end.
struct BranchExtent {
  const TreePoint* end{};
  double length{};
};
BranchExtent measure_branch(Accuracy accuracy, const TreePoint* start);

// Twice the integral of the linearly interpolated diameter from distance a to b along the
// segment that ends at p.
double diam_integral(double a, double b, const TreePoint& p);
double mean_branch_diam(const TreePoint* start, const TreePoint* end);

// What bounds an interval's length: `length` (the bound in effect), and, when not 0,
// `diam_factor` times the mean diameter of its translation branch.
struct SegmentBound {
  double length{};
  double diam_factor{};
};
double branch_limit(const SegmentBound& bound, const TreePoint* start, const TreePoint* end);

// The most segments a translation may make, so that every count and index fits an int.
constexpr int kMaxSegments = 1000000000;

// Thrown when a translation would make more than kMaxSegments segments; `translate` turns
// it into the run's error, which names the input.
struct TooManySegments {};

// The number of equal intervals no longer than `limit` for `length`, at least 1 (a ratio
// that underflows still makes one), however many that is.
double intervals_needed(double length, double limit);

// intervals_needed as a count. Throws TooManySegments when the segments made so far
// (`made`) and these would pass kMaxSegments.
int interval_count(double length, double limit, int made);

// `count` segments where `made` are made already; throws TooManySegments past kMaxSegments.
int checked_segment_count(double count, int made);

}  // namespace arborix
