/*
 * Turns the words of a command line into the options of a run. One table, kOptionRows, drives both
 * parsing and help: a row holds an option's spelling, whether it takes a value, and the function
 * that stores or refuses it. parse_options walks the words, finds the row and runs its effect on a
 * shared CommandLine, which keeps the first error and drops later ones. Rules that join several
 * options are checked after the last word, since options come in any order. complete_options then
 * works on that result, settling file names and drawing switches, and throws when the count of
 * positional words is wrong.
 */
#include "driver/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "output/kalven_names.h"

namespace arborix {
namespace {

using Value = std::optional<std::string_view>;
using Refusal = std::optional<std::string>;  // why the value is refused, as the message says

// An empty Refusal means the value was accepted, so a test such as "if (Refusal why = ...)" enters
// its branch on failure, not on success.
constexpr Refusal kTaken = std::nullopt;

// A value not of the form the option takes: what a valid value would have been.
Refusal expected(std::string_view valid) {
  return "expected " + std::string(valid);
}

// The text is copied because strtod needs a terminated string, which a view does not promise. The
// whole text must be used up: "1e3" gives 1000, while "5um" stops at the u and is refused.
std::optional<double> positive_number(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
  // would refuse a good number.
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // strtod also reads "inf" and "nan". The test value <= 0 is false for both, so isfinite is what
  // keeps them out.
  if (copy.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

// Both bounds are inclusive and must fit an int, since the range test is what makes the narrowing
// cast exact.
std::optional<int> whole_number(std::string_view text, long low, long high) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 10);
  // For empty text strtol returns 0 and leaves end at the terminator. Without the empty() test an
  // empty value would pass as 0 wherever low is 0, as it is for the accuracy.
  if (copy.empty() || *end != '\0' || errno == ERANGE || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<std::uint64_t> byte_count(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 10);
  // strtoull accepts a leading space or sign and would turn "-1" into its largest value, so the
  // first character has to be a digit. Zero is accepted.
  if (copy.empty() || copy[0] < '0' || copy[0] > '9' || *end != '\0' || errno == ERANGE) {
    return std::nullopt;
  }
  return value;
}

// On refusal the field keeps what it had, a default or an earlier value. T is deduced from both
// arguments, so the field must have exactly the parsed type.
template <class T>
Refusal set(T& field, std::optional<T> parsed, std::string_view valid) {
  if (!parsed) return expected(valid);
  field = *parsed;
  return kTaken;
}

// An empty value, as from "--verify=", is refused. For the picture and the JSON report an empty
// field means that none was asked for, as clashing_files reads it.
Refusal set_file(std::string& field, std::string_view value) {
  if (value.empty()) return expected("a file name");
  field = std::string(value);
  return kTaken;
}

// Sets `field` to the choice whose word is `value`; refuses any other word with the list
// of the words, "a, b or c".
template <class Choices, class WordOf, class Field>
Refusal choose(Field& field, std::string_view value, const Choices& choices, WordOf word_of) {
  std::string words;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (word_of(choices[i]) == value) {
      field = choices[i];
      return kTaken;
    }
    // For xy, xz and yz, i = 1 adds ", " and i = 2, the last, adds " or ", which gives "xy, xz or
    // yz".
    if (i > 0) words += i + 1 == choices.size() ? " or " : ", ";
    words += word_of(choices[i]);
  }
  return expected(words);
}

// The order here is the order of the words in a refusal. A syntax left out of this array cannot be
// chosen with --syntax.
constexpr std::array kOutputSyntaxChoices{OutputSyntax::kalven, OutputSyntax::lorma,
                                          OutputSyntax::multi, OutputSyntax::swc,
                                          OutputSyntax::neuroml};
constexpr std::array kInputSyntaxChoices{InputSyntax::qmx,       InputSyntax::douglas2d,
                                         InputSyntax::douglas3d, InputSyntax::nevin,
                                         InputSyntax::swc,       InputSyntax::asc};
constexpr std::array kViewChoices{View::xy, View::xz, View::yz};

// The values index the words in word_of_drawn, so both must keep the same order.
enum class Drawn { input, output, both };
constexpr std::array kDrawnChoices{Drawn::input, Drawn::output, Drawn::both};

constexpr std::string_view word_of_drawn(Drawn d) {
  constexpr std::array<std::string_view, 3> words{"input", "output", "both"};
  return words[static_cast<std::size_t>(d)];
}

// name_of serves several enums, so its bare name could not be passed to choose; an instance of
// this template names one function.
template <class Syntax>
std::string_view option_word(Syntax s) {
  return name_of(s).option;
}

// The effects of rows marked Takes::value read *value without a test: take_option either finds a
// value for them or fails before it reaches apply.
Refusal output_syntax(CommandLine& line, Value value) {
  return choose(line.options.output_syntax, *value, kOutputSyntaxChoices,
                option_word<OutputSyntax>);
}

Refusal input_syntax(CommandLine& line, Value value) {
  return choose(line.options.input_syntax, *value, kInputSyntaxChoices, option_word<InputSyntax>);
}

Refusal accuracy(CommandLine& line, Value value) {
  const std::optional<int> level = whole_number(*value, 0, 2);
  if (!level) return expected("0, 1 or 2");
  line.options.accuracy = static_cast<Accuracy>(*level);
  // A default level cannot be told from one that was typed, so this records that the option was
  // accepted. parse_options tests it once the syntax is known.
  line.accuracy_given = true;
  return kTaken;
}

Refusal segments(CommandLine& line, Value value) {
  return set(line.options.n_requested, whole_number(*value, 1, kMaxRequestedSegments),
             "a whole number from 1 to " + std::to_string(kMaxRequestedSegments));
}

Refusal max_length(CommandLine& line, Value value) {
  return set(line.options.max_seg_length, positive_number(*value), "a positive number of um");
}

Refusal diam_factor(CommandLine& line, Value value) {
  return set(line.options.max_seg_diam_factor, positive_number(*value), "a positive number");
}

Refusal ra(CommandLine& line, Value value) {
  return set(line.options.ra, positive_number(*value), "a positive number of ohm cm");
}

Refusal d_lambda(CommandLine& line, Value value) {
  return set(line.options.d_lambda, positive_number(*value), "a positive number");
}

Refusal frequency(CommandLine& line, Value value) {
  return set(line.options.frequency, positive_number(*value), "a positive number of Hz");
}

Refusal cm(CommandLine& line, Value value) {
  const std::optional<double> parsed = positive_number(*value);
  if (!parsed) return expected("a positive number of uF/cm2");
  // The field receives the optional itself, which set cannot do because it stores the unwrapped
  // value.
  line.options.cm = parsed;
  return kTaken;
}

Refusal template_name(CommandLine& line, Value value) {
  if (!kalven::valid_class_name(*value)) {
    return expected("a letter followed by letters, digits or _");
  }
  // One rule for both outputs: a NeuroML cell's id is the class that tools make of it.
  if (kalven::used_in_model(*value)) return "a name the KALVEN model already uses: choose another";
  line.options.template_name = std::string(*value);
  return kTaken;
}

Refusal label(CommandLine& line, Value value) {
  line.options.label = std::string(*value);
  return kTaken;
}

Refusal verify(CommandLine& line, Value value) {
  line.options.verify = true;
  // "-" names standard output in the word list; a report named so would be a file "-".
  if (value == "-") return expected("a file name; /dev/stdout is standard output");
  // An absent value compares unequal to "-" above and keeps the current verify_name. "--verify="
  // does have a value, an empty one, which set_file refuses.
  return value ? set_file(line.options.verify_name, *value) : kTaken;
}

Refusal verify_limit(CommandLine& line, Value value) {
  return set(line.options.verify_limit, byte_count(*value), "a whole number of bytes");
}

Refusal draw(CommandLine& line, Value value) {
  Drawn drawn{};
  if (Refusal refused = choose(drawn, *value, kDrawnChoices, word_of_drawn)) return refused;
  Options& o = line.options;
  // The switches are only turned on here, so "--draw=input --draw=output" adds up to the same as
  // "--draw=both".
  if (drawn != Drawn::output) o.draw_input = true;
  if (drawn != Drawn::input) o.draw_output = true;
  return kTaken;
}

// stat follows links, so a name like /dev/stdout is judged by what it leads to. A regular file, a
// folder or a name that does not exist gives false.
bool is_device_or_pipe(std::string_view name) {
  struct stat status {};
  return ::stat(std::string(name).c_str(), &status) == 0 &&
         (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

Refusal picture(CommandLine& line, Value value) {
  // So that a picture never lands on a cell file named by mistake; a device or a pipe
  // (/dev/stdout) is no such file.
  if (!value->ends_with(".svg") && !is_device_or_pipe(*value)) {
    return expected("a file name ending in .svg");
  }
  return set_file(line.options.picture_name, *value);
}

Refusal figures(CommandLine& line, Value value) {
  // clashing_files reads an empty figures_folder as the current directory, so an empty value
  // cannot stand for a named folder.
  if (value->empty()) return expected("a folder name");
  line.options.figures_folder = std::string(*value);
  return kTaken;
}

Refusal report(CommandLine& line, Value value) {
  // As with a picture: a report never lands on a cell file named by mistake.
  if (!value->ends_with(".json") && !is_device_or_pipe(*value)) {
    return expected("a file name ending in .json");
  }
  return set_file(line.options.report_name, *value);
}

Refusal view(CommandLine& line, Value value) {
  return choose(line.options.view, *value, kViewChoices, [](View v) { return name_of(v); });
}

// A flag's effect: sets the switch the pointer names.
template <bool Options::*Switch>
Refusal switch_on(CommandLine& line, Value) {
  // The member pointer is a template argument, so each switch gets a plain function of its own
  // that fits OptionEffect with no captured state.
  line.options.*Switch = true;
  return kTaken;
}

template <bool CommandLine::*Switch>
Refusal ask(CommandLine& line, Value) {
  line.*Switch = true;
  return kTaken;
}

// Rows are searched from the top, so names must be unique. Each help text must end in a newline,
// or put_help_row would not finish. A row with a short name must not need a value, since
// parse_options runs its effect with none.
constexpr OptionRow kOptionRows[] = {
    {"syntax", Takes::value, "SYNTAX",
     "output syntax: kalven (default), lorma, multi, swc\n"
     "or neuroml\n",
     output_syntax},
    {"input-syntax", Takes::value, "SYNTAX",
     "read INPUT as qmx, douglas2d, douglas3d, nevin,\n"
     "swc or asc instead of recognising it\n",
     input_syntax},
    {"accuracy", Takes::value, "0|1|2",
     "lorma and multi only: equal intervals over each\n"
     "entire branch (0), between adjacent digitized\n"
     "branch points (1, default) or points (2)\n",
     accuracy},
    {"segments", Takes::value, "N", "requested number of segments (default 1)\n", segments},
    {"max-length", Takes::value, "UM", "upper bound on the segment length, um\n", max_length},
    {"diam-factor", Takes::value, "F",
     "bound the segment length by F times the mean\n"
     "diameter of its translation interval\n",
     diam_factor},
    {"ra", Takes::value, "OHM_CM", "axial resistivity (default 75)\n", ra},
    {"d-lambda", Takes::value, "F",
     "segments by the d_lambda rule: F of the length\n"
     "constant at --frequency (not lorma or multi)\n",
     d_lambda},
    {"frequency", Takes::value, "HZ", "the d_lambda rule's frequency (default 100)\n", frequency},
    {"cm", Takes::value, "UF_PER_CM2",
     "membrane capacitance set on every section, uF/cm2\n"
     "(the d_lambda rule takes 1 without it)\n",
     cm},
    {"template", Takes::value, "NAME",
     "kalven output as the class NAME: each new NAME()\n"
     "is one more cell of a simulation (neuroml: the\n"
     "id of the cell)\n",
     template_name},
    {"average-z", Takes::nothing, "",
     "flatten a soma outline to its mean z first\n"
     "(QMX, Douglas 3D and ASC input)\n",
     switch_on<&Options::average_z>},
    {"label", Takes::value, "TEXT", "text printed after the input name in the header\n", label},
    {"verify", Takes::optional_value, "FILE",
     "write the verification report (default verify.txt)\n", verify},
    {"verify-limit", Takes::value, "BYTES", "refuse a report larger than this (default 1 GiB)\n",
     verify_limit},
    {"graph", Takes::nothing, "", "draw diagrams as graph files in%d.gph, out%d.gph\n",
     switch_on<&Options::to_graph>},
    {"fig", Takes::nothing, "", "draw diagrams as SVG pictures in%d.svg, out%d.svg\n",
     switch_on<&Options::to_fig>},
    {"draw", Takes::value, "input|output|both", "which morphology to draw (default both)\n", draw},
    {"figures", Takes::value, "DIR",
     "write the diagram files into DIR, created if needed\n(default: the working directory)\n",
     figures},
    {"picture", Takes::value, "FILE.svg", "draw the whole cell into an SVG picture\n", picture},
    {"view", Takes::value, "xy|xz|yz", "the plane the picture shows (default xy)\n", view},
    {"picture-sections", Takes::nothing, "", "shade each section or interval in the picture\n",
     switch_on<&Options::picture_sections>},
    {"report", Takes::value, "FILE.json",
     "write a JSON report of the conversion, also when it fails\n", report},
    {"strict", Takes::nothing, "", "treat every warning about the input as an error\n",
     switch_on<&Options::strict>},
    {"quiet", Takes::nothing, "", "no banner and no progress lines\n", switch_on<&Options::quiet>},
    {"help", Takes::nothing, "", "show this help and exit\n", ask<&CommandLine::help>, 'h'},
    {"version", Takes::nothing, "", "show the version and exit\n", ask<&CommandLine::version>},
};

const OptionRow* row_named(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const OptionRow* row_of_short(std::string_view word) {
  // A lone "-", a cluster such as "-hq" and a letter that no row has give null, and parse_options
  // then keeps the word as positional.
  if (word.size() != 2 || word[0] != '-') return nullptr;
  for (const OptionRow& row : kOptionRows) {
    if (row.short_name != '\0' && row.short_name == word[1]) return &row;
  }
  return nullptr;
}

// Both views point into the argv word or words. An absent value differs from an empty one:
// "--label" has none, "--label=" has an empty one.
struct Word {
  std::string_view name;
  Value value;
};

// The word must begin with "--". Only the first = divides it: "--label=a=b" gives the name label
// and the value "a=b".
Word split(std::string_view option) {
  option.remove_prefix(2);
  const std::size_t equals = option.find('=');
  if (equals == std::string_view::npos) return {option, std::nullopt};
  return {option.substr(0, equals), option.substr(equals + 1)};
}

// Only the first bad option is named.
void fail(CommandLine& line, std::string message) {
  if (line.error.empty()) line.error = std::move(message);
}

void apply(CommandLine& line, const OptionRow& row, Value value) {
  // The name is noted even when the value is then refused. It is the table's own view, so it stays
  // valid after argv is done with.
  line.given.push_back(row.name);
  if (Refusal why = row.effect(line, value)) {
    // *value is read here, so an effect that can run without a value must not refuse in that case.
    // verify and the flags keep to this.
    fail(line, "invalid value '" + std::string(*value) + "' for option '--" +
                   std::string(row.name) + "' (" + *why + ")");
  }
}

// The option word at argv[i]; a value given as the next word moves `i` past it.
void take_option(CommandLine& line, int& i, int argc, const char* const* argv) {
  Word option = split(argv[i]);
  const OptionRow* row = row_named(option.name);
  const std::string dashed = "'--" + std::string(option.name) + "'";
  if (row == nullptr) return fail(line, "unknown option " + dashed);
  if (row->takes == Takes::nothing && option.value) {
    return fail(line, "option " + dashed + " takes no value");
  }
  // An optional value is not looked for in the next word: in "--verify out.txt", out.txt stays
  // positional.
  if (row->takes == Takes::value && !option.value) {
    if (i + 1 == argc) return fail(line, "option " + dashed + " needs a value");
    // The next word is taken whatever it looks like: "--label --quiet" sets the label to
    // "--quiet". Moving i keeps the loop in parse_options from reading that word again.
    option.value = argv[++i];
  }
  apply(line, *row, option.value);
}

bool given(const CommandLine& line, std::string_view name) {
  return std::find(line.given.begin(), line.given.end(), name) != line.given.end();
}

// The d_lambda rule replaces the length bound, and LORMA and MULTI have no sections to
// give it to.
void check_segment_rule(CommandLine& line) {
  // What counts is whether an option was typed, not what its field holds, since a default could
  // hold the same number.
  const bool rule = given(line, "d-lambda");
  for (const std::string_view bound : {"segments", "max-length", "diam-factor"}) {
    if (rule && given(line, bound)) {
      fail(line, "options '--d-lambda' and '--" + std::string(bound) + "' exclude each other");
    }
  }
  if (given(line, "frequency") && !rule) {
    fail(line, "option '--frequency' applies only with '--d-lambda'");
  }
  // The rest concerns lorma and multi alone. The checks above come first, so when a line breaks
  // both kinds of rule, theirs is the message that is kept.
  if (!is_lorma_family(line.options.output_syntax)) return;
  for (const std::string_view name : {"d-lambda", "frequency", "cm"}) {
    if (given(line, name)) {
      fail(line, "option '--" + std::string(name) + "' does not apply to lorma and multi output");
    }
  }
}

void put_help_row(std::string& help, const OptionRow& row) {
  std::string spelling = "  ";
  if (row.short_name != '\0') spelling.append({'-', row.short_name, ',', ' '});
  spelling.append("--").append(row.name);
  if (row.takes == Takes::value) spelling.append("=").append(row.value_name);
  if (row.takes == Takes::optional_value) spelling.append("[=").append(row.value_name).append("]");
  constexpr std::size_t kTextColumn = 31;
  std::string_view lines = row.help;
  while (!lines.empty()) {
    // At least one space follows the spelling, even when it reaches the column. "
    // --picture=FILE.svg" has 20 characters and gets 11 spaces; on later lines the cleared
    // spelling becomes 31 spaces.
    spelling.resize(std::max(spelling.size() + 1, kTextColumn), ' ');
    help += spelling;
    // end counts the newline too. Without a newline find returns npos, end wraps to 0 and the loop
    // makes no progress.
    const std::size_t end = lines.find('\n') + 1;
    help += lines.substr(0, end);
    lines.remove_prefix(end);
    spelling.clear();
  }
}

}  // namespace

std::span<const OptionRow> option_rows() {
  return kOptionRows;
}

CommandLine parse_options(int argc, const char* const* argv) {
  // A bad option neither throws nor stops the walk; the caller tells a bad line by its non-empty
  // error.
  CommandLine line;
  // words[0] is filled even when argc is 0, which complete_options relies on when it subtracts one
  // from the size.
  line.words.push_back(argc > 0 ? argv[0] : "arborix");
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Tested first, so that after "--" words such as "-h" or a second "--" are positional too.
    if (options_end) {
      line.words.push_back(argv[i]);
    } else if (const OptionRow* row = row_of_short(word)) {
      apply(line, *row, std::nullopt);
    } else if (word == "--") {
      options_end = true;
    } else if (word.starts_with("--")) {
      take_option(line, i, argc, argv);
    } else {
      line.words.push_back(argv[i]);
    }
  }
  // The syntax is final only now: "--accuracy=0 --syntax=lorma" is accepted although the syntax
  // comes second.
  if (line.accuracy_given && !is_lorma_family(line.options.output_syntax)) {
    fail(line, "option '--accuracy' applies only to lorma and multi output");
  }
  check_segment_rule(line);
  if (!line.options.template_name.empty() && !is_kalven_family(line.options.output_syntax)) {
    fail(line, "option '--template' applies only to kalven and neuroml output");
  }
  return line;
}

Options complete_options(const CommandLine& line) {
  Options options = line.options;
  if (is_kalven_family(options.output_syntax)) options.accuracy = Accuracy::entire_branch;
  // Once this has acted a destination is set, so the next test cannot act as well: "--fig" alone
  // gives both diagrams as SVG and no graph files.
  if ((options.to_fig || options.to_graph) && !options.draw_input && !options.draw_output) {
    options.draw_input = options.draw_output = true;
  }
  if ((options.draw_input || options.draw_output) && !options.to_fig && !options.to_graph) {
    options.to_fig = options.to_graph = true;
  }
  const auto& words = line.words;
  const std::size_t n = words.size() - 1;
  if (n != 1 && n != 2) throw RunError{1, usage_text()};
  if (n == 2 && std::string_view(words[2]) != "-") {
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
  std::string help =
      "Usage: arborix [OPTION]... INPUT [OUTPUT]\n"
      "Convert a digitized neuron morphology (SWC, Neurolucida ASC, or the legacy QMX,\n"
      "Douglas 2D, Douglas 3D and Nevin listings, recognised by their content) into a\n"
      "simulator model file.\n"
      "INPUT \"-\": standard input; OUTPUT \"-\" or none: standard output.\n"
      "\n";
  for (const OptionRow& row : kOptionRows) put_help_row(help, row);
  help +=
      "\n"
      "Options take their value as --name=value or --name value; a word \"--\" ends\n"
      "the options. Exit status: 0 clean, 1 bad command line or input, 16 write failed.\n";
  // The help contains "in%d.gph", so it goes out through fputs; in a printf format the %d would be
  // taken as a conversion.
  std::fputs(help.c_str(), out);
}

}  // namespace arborix
