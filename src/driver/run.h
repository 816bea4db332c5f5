// The run: banner, command line, input, translation, model file, the switch-driven
// stages, and the exit status. The stages hand their failures here, and only here are
// they printed.
#pragma once

#include <cstdio>
#include <string>

#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

void write_banner(std::FILE* out);

// Everything after the command line, from opening the input to the final status: the
// message of a stage that fails is printed on standard error here, the warnings go to
// `warnings` and the progress lines to `progress` (none when null) as they come.
int run_conversion(const Options& options, const std::string& time_stamp, WarningSink& warnings,
                   ProgressSink* progress = nullptr);

// The whole run; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace arborix
