/*
 * Reads a command line into a CommandLine and derives the final Options of a run from it.
 * parse_options sorts the words into positional words and options, asks kKnownOptions whether an
 * option takes a value, and calls flag or valued on an OptionParser, which matches the name and
 * stores the result. The parser writes to the same CommandLine that parse_options returns, whose
 * error field holds the first failure. complete_options works on that result, so it comes second:
 * it counts the positional words, settles the file names and completes the drawing switches.
 */
#include "driver/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace arborix {
namespace {

// The value is absent when the word has no "=", and empty when nothing follows it.
struct Word {
  std::string_view name;
  std::optional<std::string_view> value;
};

Word split(std::string_view option) {
  option.remove_prefix(2);
  // The first = ends the name, so a value may itself contain more of them.
  const std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) return {option, std::nullopt};
  return {option.substr(0, equals), option.substr(equals + 1)};
}

std::optional<double> positive_number(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  // A successful call leaves errno alone, so an old ERANGE has to be cleared first.
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // end must reach the terminator, so trailing text as in "75ohm" is refused. ERANGE catches
  // numbers out of a double's range, and isfinite the words "inf" and "nan", which strtod accepts.
  if (copy.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

// low and high are themselves allowed. Both must fit an int, because the cast at the end relies on
// the range test.
std::optional<int> whole_number(std::string_view text, long low, long high) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 10);
  // Empty text converts to 0 with end at the terminator, and 0 is a valid accuracy, so it needs a
  // test of its own.
  if (copy.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

bool is_device_or_pipe(std::string_view name) {
  struct stat status {};
  // Links are followed, and a failed stat counts as no device, so a picture that does not exist
  // yet must carry the suffix that valued asks for.
  return ::stat(std::string(name).c_str(), &status) == 0 &&
         (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// nothing leads to flag, value to valued, and optional_value to either of them, depending on
// whether "=" was written.
enum class Takes { nothing, value, optional_value };

struct KnownOption {
  std::string_view name;
  Takes takes;
};

// A new option needs a row here, a branch in flag or valued, and its lines in write_help. With the
// row alone it would be accepted and change nothing.
constexpr KnownOption kKnownOptions[] = {
    {"syntax", Takes::value},      {"input-syntax", Takes::value},
    {"accuracy", Takes::value},    {"segments", Takes::value},
    {"max-length", Takes::value},  {"diam-factor", Takes::value},
    {"ra", Takes::value},          {"label", Takes::value},
    {"draw", Takes::value},        {"picture", Takes::value},
    {"view", Takes::value},        {"verify", Takes::optional_value},
    {"average-z", Takes::nothing}, {"graph", Takes::nothing},
    {"fig", Takes::nothing},       {"quiet", Takes::nothing},
    {"strict", Takes::nothing},    {"picture-sections", Takes::nothing},
    {"help", Takes::nothing},      {"version", Takes::nothing},
};

std::optional<Takes> takes_of(std::string_view name) {
  for (const KnownOption& option : kKnownOptions) {
    if (option.name == name) return option.takes;
  }
  return std::nullopt;
}

// Stores options in a CommandLine that it refers to but does not own, so the line must outlive the
// parser. A method that returns false has passed a message to fail, so the outcome can also be
// read from the line's error.
class OptionParser {
 public:
  explicit OptionParser(CommandLine& line) : line_(line) {}

  // False after recording the error.
  bool flag(std::string_view name) {
    // verify comes here when it was written without "=", and then keeps the current verify_name.
    Options& f = line_.options;
    if (name == "average-z") {
      f.average_z = true;
    } else if (name == "verify") {
      f.verify = true;
    } else if (name == "graph") {
      f.to_graph = true;
    } else if (name == "fig") {
      f.to_fig = true;
    } else if (name == "quiet") {
      f.quiet = true;
    } else if (name == "strict") {
      f.strict = true;
    } else if (name == "picture-sections") {
      f.picture_sections = true;
    } else if (name == "help") {
      line_.help = true;
    } else if (name == "version") {
      line_.version = true;
    }
    return true;
  }

  // The value may be empty: "--label=" stores an empty label, while the numbers, the choices and
  // the file names refuse it.
  bool valued(std::string_view name, std::string_view value) {
    Options& o = line_.options;
    if (name == "syntax") return syntax(value);
    if (name == "accuracy") {
      const std::optional<int> accuracy = whole_number(value, 0, 2);
      if (!accuracy) return invalid(name, value, "0, 1 or 2");
      o.accuracy = static_cast<Accuracy>(*accuracy);
      // Notes that a level was typed, which the stored level cannot show when it equals the
      // default.
      line_.accuracy_given = true;
      return true;
    }
    if (name == "segments") {
      // The limit is spelled out in this message, so it has to change together with
      // kMaxRequestedSegments.
      return set(o.n_requested, whole_number(value, 1, kMaxRequestedSegments), name, value,
                 "a whole number from 1 to 100000000");
    }
    if (name == "max-length")
      return set(o.max_seg_length, positive_number(value), name, value, "a positive number of um");
    if (name == "diam-factor")
      return set(o.max_seg_diam_factor, positive_number(value), name, value, "a positive number");
    if (name == "ra")
      return set(o.ra, positive_number(value), name, value, "a positive number of ohm cm");
    if (name == "label") {
      o.label = std::string(value);
      return true;
    }
    if (name == "draw") return draw(value);
    if (name == "input-syntax") return input_syntax(value);
    if (name == "verify") {
      o.verify = true;
      return named_file(o.verify_name, name, value);
    }
    if (name == "picture") {
      // So that a picture never lands on a cell file named by mistake; a device or a pipe
      // (/dev/stdout) is no such file.
      if (!value.ends_with(".svg") && !is_device_or_pipe(value)) {
        return invalid(name, value, "a file name ending in .svg");
      }
      return named_file(o.picture_name, name, value);
    }
    if (name == "view") return view(value);
    return true;
  }

  bool fail(std::string message) {
    // A later message does not replace the first. The fixed false result lets callers write
    // "return fail(...)".
    if (line_.error.empty()) line_.error = std::move(message);
    return false;
  }

  // For the name ra and the value 0 the recorded message is: invalid value '0' for option '--ra'
  // (expected a positive number of ohm cm).
  bool invalid(std::string_view name, std::string_view value, std::string_view expected) {
    return fail("invalid value '" + std::string(value) + "' for option '--" + std::string(name) +
                "' (expected " + std::string(expected) + ")");
  }

 private:
  template <class T>
  bool set(T& field, std::optional<T> parsed, std::string_view name, std::string_view value,
           std::string_view expected) {
    if (!parsed) return invalid(name, value, expected);
    field = *parsed;
    return true;
  }

  bool syntax(std::string_view value) {
    for (const OutputSyntax s : {OutputSyntax::kalven, OutputSyntax::lorma, OutputSyntax::multi}) {
      if (value == name_of(s).option) {
        line_.options.output_syntax = s;
        return true;
      }
    }
    if (value == name_of(OutputSyntax::swc).option) {
      line_.options.output_syntax = OutputSyntax::swc;
      return true;
    }
    // This list is written by hand and must follow the words accepted above.
    return invalid("syntax", value, "kalven, lorma, multi or swc");
  }

  bool input_syntax(std::string_view value) {
    for (std::size_t i = 0; i < kInputSyntaxNames.size(); ++i) {
      if (value == kInputSyntaxNames[i].option) {
        // The position in the table becomes the enumerator, so kInputSyntaxNames must keep the
        // order of InputSyntax.
        line_.options.input_syntax = static_cast<InputSyntax>(i);
        return true;
      }
    }
    return invalid("input-syntax", value, "qmx, douglas2d, douglas3d, nevin, swc or asc");
  }

  bool named_file(std::string& field, std::string_view name, std::string_view value) {
    // clashing_files takes an empty picture_name to mean that there is no picture, so an empty
    // value cannot serve as a file name.
    if (value.empty()) return invalid(name, value, "a file name");
    field = std::string(value);
    return true;
  }

  bool view(std::string_view value) {
    for (std::size_t i = 0; i < kViewNames.size(); ++i) {
      if (value == kViewNames[i]) {
        // As with the input syntax, a word's position in kViewNames has to equal the enumerator's
        // value.
        line_.options.view = static_cast<View>(i);
        return true;
      }
    }
    return invalid("view", value, "xy, xz or yz");
  }

  bool draw(std::string_view value) {
    // The switches are set and not cleared here, so "input" and "output" given separately add up
    // to both.
    Options& f = line_.options;
    if (value == "input")
      f.draw_input = true;
    else if (value == "output")
      f.draw_output = true;
    else if (value == "both")
      f.draw_input = f.draw_output = true;
    else
      return invalid("draw", value, "input, output or both");
    return true;
  }

  CommandLine& line_;
};

}  // namespace

CommandLine parse_options(int argc, const char* const* argv) {
  CommandLine line;
  // The invocation name holds place 0, so the file words start at words[1].
  line.words.push_back(argc > 0 ? argv[0] : "arborix");
  OptionParser parser(line);
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // After "--" this test is skipped, and "-h" becomes a file word like the rest.
    if (!options_end && word == "-h") {
      line.help = true;
      continue;
    }
    // A lone "-" is positional as well, which lets it reach complete_options as the name of
    // standard input.
    if (options_end || !word.starts_with("--")) {
      line.words.push_back(argv[i]);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    Word option = split(word);
    const std::optional<Takes> takes = takes_of(option.name);
    if (!takes) {
      parser.fail("unknown option '--" + std::string(option.name) + "'");
      // Reading goes on after an error, so a later --help is still noted in the line.
      continue;
    }
    if (*takes == Takes::nothing && option.value) {
      parser.fail("option '--" + std::string(option.name) + "' takes no value");
      continue;
    }
    // An option whose value is optional takes one only after "=".
    if (*takes != Takes::value && !option.value) {
      // "--verify report.txt" ends up here, and report.txt is then read as a positional word.
      parser.flag(option.name);
      continue;
    }
    if (!option.value) {
      if (i + 1 == argc) {
        parser.fail("option '--" + std::string(option.name) + "' needs a value");
        continue;
      }
      // Takes the next word even if it starts with "--", and moves i so that the loop does not
      // read it again.
      option.value = argv[++i];
    }
    parser.valued(option.name, *option.value);
  }
  // Checked after the loop because --syntax may follow --accuracy.
  if (line.accuracy_given && !is_lorma_family(line.options.output_syntax)) {
    parser.fail("option '--accuracy' applies only to lorma and multi output");
  }
  return line;
}

Options complete_options(const CommandLine& line) {
  // The changes go to a copy, so the line keeps the options as they were typed.
  Options options = line.options;
  if (options.output_syntax == OutputSyntax::kalven) options.accuracy = Accuracy::entire_branch;
  if ((options.to_fig || options.to_graph) && !options.draw_input && !options.draw_output) {
    options.draw_input = options.draw_output = true;
  }
  // "--draw=input" alone sets both destinations and leaves draw_output off. If the test above
  // acted, a destination is already set and this one does nothing.
  if ((options.draw_input || options.draw_output) && !options.to_fig && !options.to_graph) {
    options.to_fig = options.to_graph = true;
  }
  const auto& words = line.words;
  // n counts the file words. The subtraction needs the invocation name that parse_options puts
  // first, or it would wrap.
  const std::size_t n = words.size() - 1;
  if (n != 1 && n != 2) throw RunError{1, usage_text()};
  // OUTPUT is used as a file name just as it stands; with a single file word the output fields are
  // left alone.
  if (n == 2) {
    options.output_name = words[2];
    options.output_is_stdout = false;
  }
  if (std::string_view(words[1]) != "-") {
    options.input_name = words[1];
    options.input_is_stdin = false;
  }
  return options;
}

std::string usage_text() {
  return "Usage: arborix [OPTION]... INPUT [OUTPUT]\n"
         "Try 'arborix --help' for more information.\n";
}

void write_help(std::FILE* out) {
  // fputs prints the %d in "in%d.gph" as it is. The option lines are fixed text, so they must be
  // kept in step with kKnownOptions by hand.
  std::fputs(
      "Usage: arborix [OPTION]... INPUT [OUTPUT]\n"
      "Convert a digitized neuron morphology (SWC, Neurolucida ASC, or the legacy QMX,\n"
      "Douglas 2D, Douglas 3D and Nevin listings, recognised by their content) into a\n"
      "simulator model file.\n"
      "INPUT \"-\": standard input; no OUTPUT: standard output.\n"
      "\n"
      "  --syntax=SYNTAX              output syntax: kalven (default), lorma, multi or swc\n"
      "  --input-syntax=SYNTAX        read INPUT as qmx, douglas2d, douglas3d, nevin,\n"
      "                               swc or asc instead of recognising it\n"
      "  --accuracy=0|1|2             lorma and multi only: equal intervals over each\n"
      "                               entire branch (0), between adjacent digitized\n"
      "                               branch points (1, default) or points (2)\n"
      "  --segments=N                 requested number of segments (default 1)\n"
      "  --max-length=UM              upper bound on the segment length, um\n"
      "  --diam-factor=F              bound the segment length by F times the mean\n"
      "                               diameter of its translation interval\n"
      "  --ra=OHM_CM                  axial resistivity (default 75)\n"
      "  --average-z                  flatten a soma outline to its mean z first\n"
      "                               (QMX, Douglas 3D and ASC input)\n"
      "  --label=TEXT                 text printed after the input name in the header\n"
      "  --verify[=FILE]              write the verification report (default verify.txt)\n"
      "  --graph                      draw diagrams as graph files in%d.gph, out%d.gph\n"
      "  --fig                        draw diagrams as SVG pictures in%d.svg, out%d.svg\n"
      "  --draw=input|output|both     which morphology to draw (default both)\n"
      "  --picture=FILE.svg           draw the whole cell into an SVG picture\n"
      "  --view=xy|xz|yz              the plane the picture shows (default xy)\n"
      "  --picture-sections           shade each section or interval in the picture\n"
      "  --strict                     treat every warning about the input as an error\n"
      "  --quiet                      no banner and no progress lines\n"
      "  -h, --help                   show this help and exit\n"
      "  --version                    show the version and exit\n"
      "\n"
      "Options take their value as --name=value or --name value; a word \"--\" ends\n"
      "the options. Exit status: 0 clean, 1 bad command line or input, 16 write failed.\n",
      out);
}

}  // namespace arborix
