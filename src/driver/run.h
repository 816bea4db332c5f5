// The run: banner, command line, input, translation, model file, the switch-driven
// stages, and the exit status.
#pragma once

#include <cstdio>

#include "diagram/diagram.h"
#include "morph/neuron.h"

namespace arborix {

// The run switches, each used as a flag.
struct RunSettings {
  int verify = 0;
  int draw_input = 0;
  int draw_output = 0;
  int to_fig = 0;
  int to_graph = 0;
};

// A null stream means: open the named file when its turn comes.
struct RunStreams {
  std::FILE* input = nullptr;
  std::FILE* output = nullptr;
};

void write_banner(std::FILE* out);

struct CommandLine;

// Fixes the run switches and settings from the command line and takes the input and
// output names from its positional words; 0 when the run may go on, 1 after the usage text.
int parse_arguments(const CommandLine& line, RunSettings& settings, RunStreams& streams,
                    Diagram& diagram_settings, Neuron& neuron);

// Everything after the command line: from opening the input to the final status.
int run_conversion(const RunSettings& settings, RunStreams& streams, Neuron& neuron,
                   const Diagram& diagram_settings);

// The whole run; returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace arborix
