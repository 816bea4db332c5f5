// The soma of one traced cell-body contour as cross-sections along the contour's principal
// axis, so that it does not depend on how the cell lay under the microscope.
#pragma once

#include <span>
#include <vector>

#include "util/vocabulary.h"

namespace arborix {

inline constexpr int kContourSamples = 101;  // along the perimeter, the last on the first
inline constexpr int kAxisSections = 21;

// The kAxisSections soma points of a closed contour (its points in tracing order, at least
// one): resampled at equal steps of its perimeter, centred on the mean, cut across the major
// axis of the scatter at equal steps between the second smallest and the second largest
// position on it, each cut as wide as the distance between the two sides of the contour
// measured along the minor axis (the second axis turned into the x-y plane); the two end
// widths are each the mean with their neighbour's. A contour of no extent gives every point
// at its place with diameter 0.
std::vector<DiamPoint> principal_axis_soma(std::span<const Point3> contour);

}  // namespace arborix
