// Division of the neurites into numbered LORMA intervals of equal length per branch.
#pragma once

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Fills the tables and every divided point's lorma_index; returns and stores n_segments.
int translate_lorma(Neuron& neuron, LormaLists& lists);

}  // namespace arborix
