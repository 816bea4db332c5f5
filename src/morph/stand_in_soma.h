// The soma written for a cell whose file gives none (or none of any size). Without soma
// points the simulator would give the soma its default geometry, a cylinder 100 um long and
// 500 um wide: more membrane than most whole cells. The stand-in is a cylinder as long as it
// is wide, where the neurites leave the soma, no wider than the widest of their first points.
#pragma once

#include <span>

#include "util/vocabulary.h"

namespace arborix {

struct StandInSoma {
  Point3 centre;
  double diam{};
  Point3 first;  // centre - diam/2 along x
  Point3 last;   // centre + diam/2 along x
};

// One entry per primary neurite: the position and diameter of its first point. A cell whose
// neurites all start with a diameter of zero gets a soma 1 um wide.
// Needs at least one neurite start.
StandInSoma stand_in_soma(std::span<const DiamPoint> starts);

}  // namespace arborix
