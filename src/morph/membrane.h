// Membrane areas as KALVEN measures them: the lateral surfaces of the frustums between
// consecutive 3-D points, slant included.
#pragma once

#include <span>

#include "morph/morphology.h"

namespace arborix {

// The lateral area of the frustum `length` long between two diameters. The sign of a
// diameter (a spine mark) is not part of its size.
double frustum_area(double diam_a, double diam_b, double length);

// The soma's membrane: the frustums between its points in order.
double soma_membrane_area(std::span<const SomaPoint> points);

// The sphere of the soma's membrane area, 4 pi r^2, centred where the model joins the
// neurites to it: halfway along its points.
struct SomaSphere {
  Point3 centre;
  double radius{};
};
SomaSphere soma_sphere(std::span<const SomaPoint> points);

}  // namespace arborix
