// Command-line options: every word that begins with "--" before a word "--" is one;
// the other words stay positional, for parse_arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/run.h"

namespace arborix {

struct CommandLine {
  std::vector<const char*> words;  // the invocation name, then the positional words
  RunSettings flags;               // as given, before their completion
  int output_syntax = 1;           // KALVEN
  std::optional<int> accuracy;
  std::optional<int> n_requested;
  std::optional<double> max_seg_length;
  std::optional<double> max_seg_diam_factor;
  std::optional<double> ra;
  std::optional<std::string> label;
  bool average_z = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::string error;  // the line that names a bad option, without "arborix: "
};

// The largest number of segments that may be requested: keeps every count in range.
constexpr int kMaxRequestedSegments = 100000000;

CommandLine parse_options(int argc, const char* const* argv);

// Sets the record's presets that the options change.
void apply_options(const CommandLine& line, Neuron& neuron);

void write_help(std::FILE* out);

}  // namespace arborix
