// Command-line options: every word that begins with "--" before a word "--" is one;
// the other words stay positional and name the input and the output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

struct CommandLine {
  std::vector<const char*> words;  // the invocation name, then the positional words
  Options options;                 // as given, before complete_options
  bool accuracy_given = false;
  bool help = false;
  bool version = false;
  std::string error;  // the line that names a bad option, without "arborix: "
};

// The largest number of segments that may be requested: keeps every count in range.
constexpr int kMaxRequestedSegments = 100000000;

CommandLine parse_options(int argc, const char* const* argv);

// The options of the run: the input and output names from the positional words, KALVEN's
// division over entire branches, and the drawing switches completed (a destination asks
// for both morphologies, a morphology for both destinations). Throws a RunError with the
// usage text when the words name no input or too many files.
Options complete_options(const CommandLine& line);

// The synopsis and a pointer to --help, printed after a bad command line.
std::string usage_text();

void write_help(std::FILE* out);

}  // namespace arborix
