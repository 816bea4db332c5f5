// The LORMA and MULTI model files: topology, interval length and diameter procedures.
#pragma once

#include <cstdio>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// The segments a LORMA build holds unless it is recompiled: a larger model gets a warning.
constexpr int kLormaSegmentCapacity = 4000;

// Returns 0, or 16 after a failed write.
[[nodiscard]] int write_lorma(std::FILE* out, const Morphology& m, const Model& model,
                              const Options& options);

}  // namespace arborix
