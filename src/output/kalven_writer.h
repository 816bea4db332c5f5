// The KALVEN model file: a program that creates the sections and reads their geometry
// from the data blocks that follow it in the same file.
#pragma once

#include <cstdio>

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Neurites without sections are left out. Returns 0, or 16 after a failed write.
int write_kalven(std::FILE* out, Neuron& neuron, const Neurites& neurites);

}  // namespace arborix
