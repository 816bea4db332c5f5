#include "driver/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "diagram/diagram.h"
#include "diagram/graph_files.h"
#include "driver/command_line.h"
#include "driver/distinct_files.h"
#include "driver/time_stamp.h"
#include "output/lorma_writer.h"
#include "output/model_file.h"
#include "output/report.h"
#include "picture/picture_files.h"
#include "readers/read_morphology.h"
#include "translate/translate.h"
#include "util/line_reader.h"
#include "util/output_stream.h"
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

// The message as the report keeps it: without its line ends.
std::string report_message(std::string message) {
  while (message.ends_with('\n')) message.pop_back();
  return message;
}

// A failure printed after the model file; the report names the first one.
void print(const RunError& error, std::string& first_failure) {
  print(error);
  if (first_failure.empty()) first_failure = report_message(error.message);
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
int run_stage(Stage&& stage, std::string& first_failure) {
  try {
    stage();
    return 0;
  } catch (const RunError& error) {
    print(error, first_failure);
    return error.status;
  }
}

int print_failures(const Failures& failures, std::string& first_failure) {
  int status = 0;
  for (const RunError& failure : failures) {
    print(failure, first_failure);
    status = combine_status(status, failure.status);
  }
  return status;
}

// The figure folder, made when it does not exist yet; a folder that cannot be made fails
// as a file that cannot be written does.
void make_figures_folder(const std::string& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return;
  std::filesystem::create_directories(folder, error);
  if (error) throw write_failure(folder, error.value());
}

// Graph files are drawn, and those of earlier runs removed, only after a clean model file.
int draw_graphs(const Options& options, const Morphology& m, const Model& model,
                const FigureFiles& files, std::string& first_failure) {
  if (options.draw_input || options.draw_output) remove_old_diagram_files(files.folder);
  int status = 0;
  if (options.draw_input && options.to_graph)
    status = print_failures(draw_qmx_neuron(m, files), first_failure);
  if (options.accuracy == Accuracy::entire_branch && options.draw_output && options.to_graph) {
    status = combine_status(status,
                            print_failures(draw_lorma_neuron(model.lorma, files), first_failure));
  }
  return status;
}

// The report's account of the cell: regions and sections are those of the KALVEN model
// whatever the output syntax, so another output is divided a second time for it.
CellReport report_of_cell(const Morphology& m, const Model& model, const Options& options,
                          const std::string& time_stamp) {
  if (options.output_syntax == OutputSyntax::kalven) return cell_report(m, model, model.n_segments);
  Options kalven = options;
  kalven.output_syntax = OutputSyntax::kalven;
  kalven.accuracy = Accuracy::entire_branch;
  CollectedWarnings again;  // printed once already, by the run's own translation
  const Model divided = translate(m, kalven, time_stamp, again);
  const int segments =
      is_lorma_family(options.output_syntax) ? model.n_segments : divided.n_segments;
  return cell_report(m, divided, segments);
}

int convert(const Options& options, const std::string& time_stamp, WarningSink& warnings,
            ProgressSink* progress, RunReport& report) {
  const InputFile file(options);
  LineReader input(file.get());
  const ReadContext context{.input_name = options.input_name,
                            .average_z = options.average_z,
                            .progress = progress,
                            .warnings = &warnings,
                            .input_syntax = options.input_syntax,
                            .syntax_read = &report.input_syntax};
  const Morphology m = read_morphology(input, context);
  const Model model = translate(m, options, time_stamp, warnings);
  const int model_status =
      run_stage([&] { write_model_file(m, model, options, progress); }, report.error);
  if (model_status == 0 && !options.output_is_stdout) report.outputs.push_back(options.output_name);
  const FigureFiles files{options.figures_folder, &report.outputs};
  int drawable = model_status;
  if (drawable == 0 && (options.draw_input || options.draw_output)) {
    drawable = run_stage([&] { make_figures_folder(files.folder); }, report.error);
  }
  int status = drawable;
  if (drawable == 0) status = draw_graphs(options, m, model, files, report.error);
  // The fig destination's diagram of the translated data, built once for its dendrograms
  // and the report's listing, and only when one of them is asked for. Only the report needs
  // a place for each segment, and not for a report refused by its listing's size alone.
  std::optional<Diagram> diagram;
  const std::optional<RunError> refused = options.verify && options.to_fig && options.draw_output
                                              ? listing_past_limit(model, options)
                                              : std::nullopt;
  const bool listed = options.verify && options.to_fig && options.draw_output && !refused;
  if ((model_status == 0 && draws_translated_dendrograms(options)) || listed) {
    diagram = build_output_diagram(m, model, options,
                                   listed ? DiagramDetail::segments : DiagramDetail::branches);
  }
  // Pictures too are drawn only after a clean model file.
  if (drawable == 0) {
    status = combine_status(
        status,
        print_failures(draw_pictures(options, m, model, diagram ? &*diagram : nullptr, files),
                       report.error));
  }
  if (options.verify) {
    const int verified = run_stage(
        [&] {
          if (refused) throw *refused;
          write_verification_file(m, model, options, diagram ? &*diagram : nullptr);
        },
        report.error);
    if (verified == 0) report.outputs.push_back(options.verify_name);
    status = combine_status(status, verified);
  }
  if (options.output_syntax == OutputSyntax::lorma && model.n_segments > kLormaSegmentCapacity) {
    // Appended piece by piece: g++ 12 sees a false overlap in "\n" + std::string&&.
    std::string text = "\n";
    text += warning_line(options.input_name,
                         format_message("recompile lorma with NSEG >= %d before using %s",
                                        model.n_segments, options.output_name.c_str()));
    text += "\n";
    warnings.warn(WarningKind::program, text);
  }
  if (!options.report_name.empty()) report.cell = report_of_cell(m, model, options, time_stamp);
  return status;
}

// The report is written last, whatever became of the conversion; a report that cannot be
// written fails the run as any other output file.
int write_report(const Options& options, RunReport& report) {
  std::string unreported;
  return run_stage(
      [&] {
        write_file(options.report_name, false,
                   [&](std::FILE* out) { put(out, report_text(report)); });
      },
      unreported);
}

}  // namespace

void write_banner(std::FILE* out) {
  std::fwrite(kBanner.data(), 1, kBanner.size(), out);
}

int run_conversion(const Options& options, const std::string& time_stamp, WarningSink& warnings,
                   ProgressSink* progress) {
  RunReport report;
  report.input = options.input_name;
  ReportedWarnings reported(warnings, options.input_name);
  WarningSink& sink = options.report_name.empty() ? warnings : reported;
  int status = 0;
  try {
    status = convert(options, time_stamp, sink, progress, report);
  } catch (const RunError& error) {
    print(error);
    status = error.status;
    report.error = report_message(error.message);
    report.outputs.clear();
  }
  if (options.report_name.empty()) return status;
  report.status = status;
  report.warnings = std::move(reported.warnings);
  return combine_status(status, write_report(options, report));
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
