// A morphology as the SWC writer takes it: the sphere of the soma's membrane and each primary
// neurite as a typed list of points with parent indices.
#pragma once

#include <cstdio>
#include <optional>
#include <vector>

#include "morph/membrane.h"
#include "morph/morphology.h"
#include "output/swc_cell.h"

namespace arborix {

struct SwcCell {
  std::optional<SomaSphere> soma;    // of the soma points, a stand-in included
  std::vector<SwcNeurite> neurites;  // in the order of the roots
};

// Every digitized point once, in the order the KALVEN division meets them: a point's
// children are its child line first, then its side branches from the nearest copy out. The
// zero-length copies that carry extra side branches are left out, their children attached
// to the point they copy; a root copy's children join the neurite of the root before it.
// Reading the SWC text back builds the same trees. Ends the run on exhausted memory.
SwcCell swc_cell_of(const Morphology& m);

// The SWC file of the morphology; 0, or 16 after a failed write.
[[nodiscard]] int write_swc_model(std::FILE* out, const Morphology& m);

}  // namespace arborix
