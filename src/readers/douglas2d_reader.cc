#include <cstdio>

#include "readers/readers.h"

namespace arborix {

int read_rd_neuron(LineReader&, Neuron& neuron, int header_line) {
  std::fprintf(stderr, "%s: line %d: this input syntax is not supported yet\n",
               neuron.input_name.c_str(), header_line);
  return 1;
}

}  // namespace arborix
