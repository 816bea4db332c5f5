// Division of the neurites into KALVEN sections, cut at the branch points.
#pragma once

#include "morph/morphology.h"
#include "translate/branches.h"
#include "translate/d_lambda.h"
#include "translate/model.h"
#include "util/diagnostics.h"

namespace arborix {

// The KALVEN division in two steps, as the segment bound follows from the totals that the
// first step sums on its walk. divide_kalven fills model.neurites (one entry per primary
// neurite, in the order: a section, what hangs off its end's side branch, what continues along
// its end's child line), model.n_neurites and, with `keep_places`, model.section_places; it
// returns the neurites' totals, summed as tree_totals sums them. count_kalven_segments then
// gives each section its nseg and sets model.n_segments. A neurite of zero length everywhere
// keeps no sections, is not written, and gets a warning.
// With `measure_written`, each section's points are measured as written for the d_lambda rule.
TreeTotals divide_kalven(const Morphology& m, bool keep_places, bool measure_written, Model& model);
// The most segments a KALVEN section may have: the simulator refuses a larger nseg.
constexpr int kMaxSectionSegments = 32767;

// Each section's nseg comes from the segment bound, or from a d_lambda rule; a count above
// kMaxSectionSegments is cut to it, with a warning that names the section. With a d_lambda
// rule, the rule gives every nseg, the soma's included, from the points as
// written (see d_lambda.h), and the bound is not used.
void count_kalven_segments(const SegmentBound& bound, const DLambdaRule* rule, const Morphology& m,
                           Model& model, WarningSink& warnings);

}  // namespace arborix
