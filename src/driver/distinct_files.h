// The files a run reads and writes are distinct: no output replaces the input or another
// output of the same run.
#pragma once

#include <optional>

#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// The first clash among the input, the model file, the reports and the picture, and with
// --graph or --fig any of them that is a diagram file of the figure folder, which the run
// deletes or replaces: the message names both files, status 1. Existing regular files are
// compared by device and inode (standard input or output by the file it is redirected to),
// names that do not exist yet by their resolved path; terminals, devices and pipes may serve
// several outputs.
std::optional<RunError> clashing_files(const Options& options);

}  // namespace arborix
