// A cell as the SWC writer takes it: each primary neurite a typed list of points, every
// point linked to its parent by index.
#pragma once

#include <vector>

#include "util/vocabulary.h"

namespace arborix {

// Its diameter is negative at a spine point, as in the legacy formats.
struct SwcNeuritePoint : DiamPoint {
  int parent = -1;  // index into the neurite's points, always below this point's; -1 first
};

// A primary neurite. Its first point is the one that leaves the soma; a point's children
// are visited in the order of their indices.
struct SwcNeurite {
  NeuriteType type = NeuriteType::dendrite;
  std::vector<SwcNeuritePoint> points;
  // The SWC type code of each point, where the points have types of their own; empty when
  // every point has the neurite's.
  std::vector<int> point_types;
};

}  // namespace arborix
