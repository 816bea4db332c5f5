// The model file's entry: the writer of the output syntax.
#pragma once

#include <cstdio>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// Writes the whole model file in the output syntax; 0, or 16 after a failed write. Progress
// lines, if any, go to `progress`.
[[nodiscard]] int write_model(std::FILE* out, const Morphology& m, const Model& model,
                              const Options& options, ProgressSink* progress = nullptr);

}  // namespace arborix
