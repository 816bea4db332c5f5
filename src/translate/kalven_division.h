// Division of the neurites into KALVEN sections, cut at the branch points.
#pragma once

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Fills `neurites` (one entry per primary neurite) and every divided point's section_x
// and section_name; returns and stores n_segments. A neurite of zero length everywhere
// keeps no sections, is reported on stderr, and is not written.
int translate_kalven(Neuron& neuron, Neurites& neurites);

// Divides the subtree from `start` into sections of `neurite`, in the order: a section,
// what hangs off its end's side branch, what continues along its end's child line.
// `parent` is the section it attaches to, -1 at the soma. Adds each nseg to `counter`.
void divide_kalven_branch(const Neuron& neuron, TreePoint* start, int parent, Neurite& neurite,
                          int& counter);

// Fills the section's points: the start location (start's parent), then start to end.
void collect_xyzd(Section& section, const TreePoint* start, const TreePoint* end);

}  // namespace arborix
