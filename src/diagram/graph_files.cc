#include "diagram/graph_files.h"

namespace arborix {

int draw_qmx_neuron(const Neuron&) {
  return 0;
}

int draw_lorma_neuron(const LormaLists&) {
  return 0;
}

void remove_old_diagram_files() {}

}  // namespace arborix
