// The soma as a reader of a typed format finds it, before it joins the morphology.
#pragma once

#include <string>
#include <vector>

#include "util/vocabulary.h"

namespace arborix {

// Neither `outline` nor `points` filled means the cell has no soma. An outline without
// points is reconstructed as a QMX outline is; with them it is only drawn.
struct ImportedSoma {
  std::vector<Point3> outline;    // one traced contour, in tracing order
  std::vector<DiamPoint> points;  // the soma's 3-D points
  std::string note;  // how the soma was built, for the header ("from 3 contours"); may be empty
};

}  // namespace arborix
