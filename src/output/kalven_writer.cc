#include "output/kalven_writer.h"

#include "output/header.h"

namespace arborix {

int write_kalven(std::FILE* out, Neuron& neuron, const Neurites&) {
  return write_header_comment(out, neuron);
}

}  // namespace arborix
