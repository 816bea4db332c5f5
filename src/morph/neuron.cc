/*
 * Writes five starting values and leaves every other field as it was.
 */
#include "morph/neuron.h"

namespace arborix {

void preset_neuron(Neuron& neuron) {
  neuron.ra = 75.0;
  neuron.accuracy = 1;
  neuron.n_requested = 1;
  neuron.input_name = "stdin";
  neuron.output_name = "stdout";
}

}  // namespace arborix
