// The verification report "verify.txt": everything read and translated, listed for a
// check by eye.
#pragma once

#include <cstdio>

#include "diagram/diagram.h"
#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Writes "verify.txt" in the current directory. 0, or 1 after a message.
int write_verification_file(const Neuron& neuron, const LormaLists& lists, const Neurites& neurites,
                            const Diagram* input_chain, const Diagram* output_chain);

// The whole report on an open stream; 1 at the first section that fails, after its message.
int write_verification_report(std::FILE* out, const Neuron& neuron, const LormaLists& lists,
                              const Neurites& neurites, const Diagram* input_chain,
                              const Diagram* output_chain);

// The report's sections; each returns non-zero after a message when a write failed.
int write_digitized_data(std::FILE* out, const Neuron& neuron);
int write_translation_tables(std::FILE* out, const LormaLists& lists, const Neurites& neurites,
                             const Neuron& neuron);
int write_diagram_listing(std::FILE* out, const Diagram* chain);

}  // namespace arborix
