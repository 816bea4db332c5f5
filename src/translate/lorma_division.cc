#include "translate/lorma_division.h"

namespace arborix {

int translate_lorma(Neuron& neuron, LormaLists&) {
  neuron.n_segments = 1;
  return 1;
}

}  // namespace arborix
