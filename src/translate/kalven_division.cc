#include "translate/kalven_division.h"

namespace arborix {

int translate_kalven(Neuron& neuron, Neurites&) {
  neuron.n_segments = 1;
  return 1;
}

}  // namespace arborix
