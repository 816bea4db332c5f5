// The KALVEN model file as a class: loading it reads the data once into a Vector and defines
// the class; each new object builds one whole cell of its own from that Vector.
#pragma once

#include <cstdio>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// The class is options.template_name. Returns 0, or 16 after a failed write.
[[nodiscard]] int write_kalven_class(std::FILE* out, const Morphology& m, const Model& model,
                                     const Options& options, ProgressSink* progress = nullptr);

}  // namespace arborix
