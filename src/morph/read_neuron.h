// The input stage: the description lines, the header line that names the syntax, the
// syntax's reader and the soma reconstruction.
#pragma once

#include "morph/neuron.h"
#include "util/line_reader.h"

namespace arborix {

// 0 when a morphology was read (a missing soma only warns), 1 after a message.
int read_neuron(LineReader& input, Neuron& neuron);

}  // namespace arborix
