// The translation stage: neurite totals, the interval length bound, the time stamp, and
// the division for the chosen output syntax.
#pragma once

#include <string>

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Output syntax codes.
enum OutputSyntax : int { kLorma = 0, kKalven = 1, kMulti = 2 };

inline bool is_lorma_family(int output_syntax) {
  return output_syntax == kLorma || output_syntax == kMulti;
}

// Returns n_segments; ends the run on allocation failure.
int translate(Neuron& neuron, LormaLists& lists, Neurites& neurites);

// The translation time in the 24-character calendar form and a newline:
// SOURCE_DATE_EPOCH (seconds, UTC) when set to a number, else the local time now.
std::string translation_time_stamp();

}  // namespace arborix
