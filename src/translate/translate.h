// The translation stage: from a morphology and the options to the model of the chosen
// output syntax.
#pragma once

#include <string>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// Neurite totals, the segment bound in effect, and the division for the output syntax.
// Throws a RunError when the neurites cannot be measured or need too many segments; the
// warnings about neurites left out go to `warnings`.
Model translate(const Morphology& m, const Options& options, std::string time_stamp,
                WarningSink& warnings);

}  // namespace arborix
