// The drawing of a whole cell filled in from a conversion: every digitized point of every
// primary neurite, the soma as traced and as rebuilt, the totals of the model header, and
// the sections or intervals of the translation for shading.
#pragma once

#include "morph/morphology.h"
#include "picture/cell_picture.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// Shading follows `options.picture_sections`: each KALVEN section, or each LORMA/MULTI
// interval, takes the other shade from the one it grows from. LORMA intervals do not begin
// at digitized points, so a segment is cut where its intervals meet. SWC output has no
// sections and is not shaded.
CellDrawing cell_drawing(const Morphology& m, const Model& model, const Options& options);

}  // namespace arborix
