// Division of the neurites into KALVEN sections, cut at the branch points.
#pragma once

#include "morph/morphology.h"
#include "translate/branches.h"
#include "translate/model.h"
#include "util/diagnostics.h"

namespace arborix {

// Fills model.neurites (one entry per primary neurite), model.n_segments and, with
// `keep_places`, model.section_places. A neurite of zero length everywhere keeps no sections,
// is not written, and gets a warning.
void translate_kalven(const Morphology& m, const SegmentBound& bound, bool keep_places,
                      Model& model, WarningSink& warnings);

// Divides the subtree from `start` into sections of neurite `neurite` of the model, in the
// order: a section, what hangs off its end's side branch, what continues along its end's
// child line. `parent` is the section it attaches to, -1 at the soma. Adds each nseg to
// `counter`, and records the places of the points when the model keeps them.
void divide_kalven_branch(const SegmentBound& bound, const TreePoint* start, int parent,
                          int neurite, Model& model, int& counter);

}  // namespace arborix
