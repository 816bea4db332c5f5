// The LORMA and MULTI model files: topology, interval length and diameter procedures.
#pragma once

#include <cstdio>

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

int write_lorma(std::FILE* out, Neuron& neuron, const LormaLists& lists);

}  // namespace arborix
