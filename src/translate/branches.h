// Translation branches and the measures both divisions share.
#pragma once

#include "morph/neuron.h"

namespace arborix {

// Accuracy modes: where a translation branch ends.
enum Accuracy : int { kWholePath = 0, kBetweenBranchPoints = 1, kBetweenPoints = 2 };

// Sums over the subtree from p (later side branches included).
double tree_length(const TreePoint* p);
double tree_area(const TreePoint* p);

const TreePoint* find_branch_end(int mode, const TreePoint* start);
TreePoint* find_branch_end(int mode, TreePoint* start);

// Twice the integral of the linearly interpolated diameter from distance a to b along the
// segment that ends at p.
double diam_integral(double a, double b, const TreePoint& p);
double mean_branch_diam(const TreePoint* start, const TreePoint* end);
double branch_limit(const Neuron& neuron, const TreePoint* start, const TreePoint* end);

// The most segments a translation may make, so that every count and index fits an int.
constexpr int kMaxSegments = 1000000000;

// The number of equal intervals no longer than `limit` for `length`, at least 1 (a ratio
// that underflows still makes one). Ends the run with a message when the segments made so
// far (`made`) and these would pass kMaxSegments.
int interval_count(double length, double limit, int made);

// Sum of the lengths of the points from start to end along child links.
double branch_length(const TreePoint* start, const TreePoint* end);

// Calls fn(root) for each primary neurite: roots from `trees` on, up to the first root
// that is missing or has no child.
template <class Fn>
void for_each_primary_neurite(const Neuron& neuron, Fn&& fn) {
  for (TreePoint* root = neuron.trees; root != nullptr && root->child != nullptr;
       root = root->branch) {
    fn(*root);
  }
}

}  // namespace arborix
