// The command line: every word that begins with "--" before a word "--" is an option; the
// other words stay positional and name the input and the output.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

struct CommandLine {
  std::vector<const char*> words;  // the invocation name, then the positional words
  Options options;                 // as given, before complete_options
  bool accuracy_given{};
  std::vector<std::string_view> given;  // the names of the options given, in order
  bool help{};
  bool version{};
  std::string error;  // the line that names a bad option, without "arborix: "
};

// The largest number of segments that may be requested: keeps every count in range.
constexpr int kMaxRequestedSegments = 100000000;

// What an option takes. An optional value is given only after "=".
enum class Takes { nothing, value, optional_value };

// An option's effect on the command line, given its value (none for a plain flag). Returns
// why it refuses the value, what a valid value would have been ("expected a positive
// number") or why this one cannot serve, and nothing when it took it.
using OptionEffect = std::optional<std::string> (*)(CommandLine& line,
                                                    std::optional<std::string_view> value);

// One option: how it is spelt and shown in the help, and what it does. Adding an option is
// one row of the table and its effect.
struct OptionRow {
  std::string_view name;  // without the leading "--"
  Takes takes;
  std::string_view value_name;  // as the help shows the value: "N" in "--segments=N"
  std::string_view help;        // its lines in the help text, each ending "\n"
  OptionEffect effect;
  char short_name = '\0';  // a one-letter spelling ("-h"), if any
};

// Every option, in the order of the help text.
std::span<const OptionRow> option_rows();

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
