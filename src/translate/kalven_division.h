// Division of the neurites into KALVEN sections, cut at the branch points.
#pragma once

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Fills `neurites` and every divided point's section_x and section_name; returns and
// stores n_segments.
int translate_kalven(Neuron& neuron, Neurites& neurites);

}  // namespace arborix
