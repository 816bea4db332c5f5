// The KALVEN model file: a program that creates the sections and reads their geometry
// from the data blocks that follow it in the same file.
#pragma once

#include <cstdio>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// Neurites without sections are left out. Returns 0, or 16 after a failed write.
[[nodiscard]] int write_kalven(std::FILE* out, const Morphology& m, const Model& model,
                               const Options& options, ProgressSink* progress = nullptr);

}  // namespace arborix
