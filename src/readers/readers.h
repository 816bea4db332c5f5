// The four input syntaxes. Each reader continues the stream right after the header line,
// whose number it is given, fills the record and returns 0, or non-zero after a message.
#pragma once

#include "morph/neuron.h"
#include "util/line_reader.h"

namespace arborix {

int read_qmx_neuron(LineReader& input, Neuron& neuron, int header_line);
int read_nevin(LineReader& input, Neuron& neuron, int header_line);
int read_rd_neuron(LineReader& input, Neuron& neuron, int header_line);
int read_douglas3d_neuron(LineReader& input, Neuron& neuron, int header_line);

}  // namespace arborix
