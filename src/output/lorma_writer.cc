#include "output/lorma_writer.h"

#include "output/header.h"

namespace arborix {

int write_lorma(std::FILE* out, Neuron& neuron, const LormaLists&) {
  return write_header_comment(out, neuron);
}

}  // namespace arborix
