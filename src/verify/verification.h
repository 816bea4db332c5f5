// The verification report "verify.txt": everything read and translated, listed for a
// check by eye.
#pragma once

#include "diagram/diagram.h"
#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

int write_verification_file(const Neuron& neuron, const LormaLists& lists, const Neurites& neurites,
                            const Diagram* input_chain, const Diagram* output_chain);

}  // namespace arborix
