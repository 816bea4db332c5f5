#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "diagram/diagram.h"
#include "diagram/graph_files.h"
#include "driver/command_line.h"
#include "driver/distinct_files.h"
#include "driver/time_stamp.h"
#include "output/lorma_writer.h"
#include "output/model_file.h"
#include "picture/picture_files.h"
#include "readers/read_morphology.h"
#include "translate/translate.h"
#include "util/line_reader.h"
#include "util/write_file.h"
#include "verify/verification.h"

namespace arborix {
namespace {

constexpr std::string_view kBanner =
    "\n"
    "\t\tThe Tarvolin QMX-to-KALVEN filter Program\n"
    "\n"
    "\tThis program filters (i.e., converts) ASCII data\n"
    "\tfiles written by the Tarvolin tracing system (QMX)\n"
    "\tinto the form required by the KALVEN electrotonic\n"
    "\tmodeler program.  It is based on the Unix program\n"
    "\tarborix.\n"
    "\n"
    "\tFor questions about the use of this software, call\n"
    "\tthe arborix maintainers at 555-0123, or write to\n"
    "\tarborix-maintainers@example.org.\n"
    "\n"
    "\tFunding for this software was provided by\n"
    "\tTarvolin.\n"
    "\n";

void print(const RunError& error) {
  print_message(stderr, error.message);
}

// The input file, closed when the run is done with it.
class InputFile {
 public:
  explicit InputFile(const Options& options) {
    if (options.input_is_stdin) return;
    stream_ = std::fopen(options.input_name.c_str(), "r");
    if (stream_ == nullptr) throw open_failure(options.input_name, errno);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (stream_ != stdin) std::fclose(stream_);
  }
  std::FILE* get() const { return stream_; }

 private:
  std::FILE* stream_ = stdin;
};

// Standard output after --help or --version: a failed flush or close fails the run.
int finish_stdout() {
  return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : 0;
}

// The model file is created only once the input was read and translated; a failed write
// throws its message with status 16, a file that cannot be created status 1.
void write_model_file(const Morphology& m, const Model& model, const Options& options,
                      ProgressSink* progress) {
  write_file(
      options.output_name, options.output_is_stdout,
      [&](std::FILE* out) {
        // write_file names the file whose stream failed.
        const int status = write_model(out, m, model, options, progress);
        if (status != 0) throw RunError{status, ""};
      },
      open_failure);
}

// A stage after the model file that fails prints its message; the run goes on and its
// status combines with the others.
template <class Stage>
int run_stage(Stage&& stage) {
  try {
    stage();
    return 0;
  } catch (const RunError& error) {
    print(error);
    return error.status;
  }
}

int print_failures(const Failures& failures) {
  int status = 0;
  for (const RunError& failure : failures) {
    print(failure);
    status = combine_status(status, failure.status);
  }
  return status;
}

// Graph files are drawn, and those of earlier runs removed, only after a clean model file.
int draw_graphs(const Options& options, const Morphology& m, const Model& model) {
  if (options.draw_input || options.draw_output) remove_old_diagram_files();
  int status = 0;
  if (options.draw_input && options.to_graph) status = print_failures(draw_qmx_neuron(m));
  if (options.accuracy == Accuracy::entire_branch && options.draw_output && options.to_graph) {
    status = combine_status(status, print_failures(draw_lorma_neuron(model.lorma)));
  }
  return status;
}

int convert(const Options& options, const std::string& time_stamp, WarningSink& warnings,
            ProgressSink* progress) {
  const InputFile file(options);
  LineReader input(file.get());
  const ReadContext context{options.input_name, options.average_z, progress, &warnings,
                            options.input_syntax};
  const Morphology m = read_morphology(input, context);
  const Model model = translate(m, options, time_stamp, warnings);
  const int model_status = run_stage([&] { write_model_file(m, model, options, progress); });
  int status = model_status;
  if (model_status == 0) status = draw_graphs(options, m, model);
  // The fig destination's diagram of the translated data, built once for its dendrograms
  // and the report's listing, and only when one of them is asked for.
  std::optional<Diagram> diagram;
  if ((model_status == 0 && draws_translated_dendrograms(options)) ||
      (options.verify && options.to_fig && options.draw_output)) {
    diagram = build_output_diagram(m, model, options);
  }
  // Pictures too are drawn only after a clean model file.
  if (model_status == 0) {
    status = combine_status(
        status, print_failures(draw_pictures(options, m, model, diagram ? &*diagram : nullptr)));
  }
  if (options.verify) {
    status =
        combine_status(status, run_stage([&] {
                         write_verification_file(m, model, options, diagram ? &*diagram : nullptr);
                       }));
  }
  if (options.output_syntax == OutputSyntax::lorma && model.n_segments > kLormaSegmentCapacity) {
    warnings.warn(WarningKind::program,
                  format_message("\nWARNING: recompile lorma with NSEG >= %d before using %s\n\n",
                                 model.n_segments, options.output_name.c_str()));
  }
  return status;
}

}  // namespace

void write_banner(std::FILE* out) {
  std::fwrite(kBanner.data(), 1, kBanner.size(), out);
}

int run_conversion(const Options& options, const std::string& time_stamp, WarningSink& warnings,
                   ProgressSink* progress) {
  try {
    return convert(options, time_stamp, warnings, progress);
  } catch (const RunError& error) {
    print(error);
    return error.status;
  }
}

int run(int argc, const char* const* argv) {
  const CommandLine line = parse_options(argc, argv);
  if (line.error.empty() && (line.help || line.version)) {
    if (line.help) write_help(stdout);
    if (line.version) std::printf("arborix %s\n", ARBORIX_VERSION);
    return finish_stdout();
  }
  if (!line.options.quiet) write_banner(stderr);
  if (!line.error.empty()) {
    print_message(stderr, "arborix: " + line.error + "\n");
    print({1, usage_text()});
    return 1;
  }
  Options options;
  try {
    options = complete_options(line);
    if (std::optional<RunError> clash = clashing_files(options)) throw *clash;
  } catch (const RunError& error) {
    print(error);
    return error.status;
  }
  // Progress lines are for someone watching a terminal: in a log file they run together.
  if (isatty(STDERR_FILENO) == 0) options.quiet = true;
  PrintedWarnings warnings(stderr, options.strict);
  PrintedProgress progress(stderr);
  return run_conversion(options, time_stamp_now(), warnings, options.quiet ? nullptr : &progress);
}

}  // namespace arborix
