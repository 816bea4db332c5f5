// The Douglas 2D cell after reading: its segments carry lengths and diameters but no
// coordinates, which a dendrogram layout invents.
#pragma once

#include "morph/morphology.h"

namespace arborix {

// The soma becomes a two-point cylinder along the x axis with its lower edge on y = 0.
// Every tree point gets x = soma length + its path length from its root; every chain of
// points its own ordinate above the soma, the next chain always higher.
void layout_douglas2d(Morphology& m);

}  // namespace arborix
