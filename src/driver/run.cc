#include "driver/run.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "diagram/graph_files.h"
#include "driver/options.h"
#include "morph/read_neuron.h"
#include "output/header.h"
#include "translate/translate.h"
#include "util/line_reader.h"
#include "util/output_stream.h"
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

void report_open_failure(const std::string& name) {
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(errno));
}

// Applies the diagram scale factors once; with factors of 1 every setting keeps its value.
void scale_diagram_settings(Diagram& d, const double (&factor)[8]) {
  d.segment_separation = static_cast<int>(std::floor(d.segment_separation * factor[0]));
  d.branch_separation /= factor[1];
  d.scalebar_length *= factor[2];
  d.label_height *= factor[3];
  d.description_height *= factor[4];
  d.max_tag_size *= factor[5];
  d.tag_separation *= factor[6];
  d.connection_width *= factor[7] / factor[1];
}

void complete_diagram_flags(RunSettings& s, Diagram& d) {
  if ((s.to_fig || s.to_graph) && !s.draw_input && !s.draw_output) {
    s.draw_input = s.draw_output = 1;
  }
  if ((s.draw_input || s.draw_output) && !s.to_fig && !s.to_graph) s.to_fig = s.to_graph = 1;
  if (s.to_fig) d.destinations |= kToFig;
  if (s.to_graph) d.destinations |= kToGraph;
}

// Closing the model file is part of writing it: a failed flush or close fails the run.
int finish_output(std::FILE* out, int status) {
  const bool failed =
      out == stdout ? (std::fflush(out) != 0 || std::ferror(out) != 0) : std::fclose(out) != 0;
  return failed ? kWriteFailed : status;
}

int draw_graphs(const RunSettings& settings, const Neuron& neuron, const LormaLists& lists,
                int status) {
  if (settings.draw_input || settings.draw_output) remove_old_diagram_files();
  if (status == 0 && settings.draw_input && settings.to_graph) {
    status = draw_qmx_neuron(neuron);
    if (status != 0) std::fputs("error in draw_qmx_neuron()\n", stdout);
  }
  if (neuron.accuracy == 0 && status == 0 && settings.draw_output && settings.to_graph) {
    status = draw_lorma_neuron(lists);
    if (status != 0) std::fputs("error in draw_lorma_neuron()\n", stdout);
  }
  return status;
}

void write_usage(const char* invocation) {
  std::fprintf(stderr, "Usage: %s qmx_file [kalven_file]\n", invocation);
  std::fputs("     if no second argument then output goes to stdout\n", stderr);
}

}  // namespace

void write_banner(std::FILE* out) {
  std::fwrite(kBanner.data(), 1, kBanner.size(), out);
}

int parse_arguments(const CommandLine& line, RunSettings& settings, RunStreams& streams,
                    Diagram& diagram_settings, Neuron& neuron) {
  neuron.output_syntax = line.output_syntax;
  const double factors[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  scale_diagram_settings(diagram_settings, factors);
  settings = line.flags;
  complete_diagram_flags(settings, diagram_settings);
  if (neuron.output_syntax == kKalven) neuron.accuracy = 0;
  const auto& words = line.words;
  const std::size_t n = words.size() - 1;
  streams.input = stdin;
  streams.output = stdout;
  if (n == 1 || n == 2) {
    if (n == 2) {
      neuron.output_name = words[2];
      streams.output = nullptr;
    }
    if (std::string_view(words[1]) != "-") {
      neuron.input_name = words[1];
      streams.input = nullptr;
    }
    return 0;
  }
  write_usage(words[0]);
  return 1;
}

int run_conversion(const RunSettings& settings, RunStreams& streams, Neuron& neuron,
                   const Diagram& diagram_settings) {
  LormaLists lists;
  Neurites neurites;
  if (streams.input == nullptr) {
    streams.input = std::fopen(neuron.input_name.c_str(), "r");
    if (streams.input == nullptr) {
      report_open_failure(neuron.input_name);
      return 1;
    }
  }
  LineReader input(streams.input);
  if (read_neuron(input, neuron) != 0) return 1;
  translate(neuron, lists, neurites);
  if (streams.output == nullptr) {
    streams.output = std::fopen(neuron.output_name.c_str(), "w");
    if (streams.output == nullptr) {
      report_open_failure(neuron.output_name);
      return 1;
    }
  }
  int status = write_model(streams.output, neuron, lists, neurites);
  if (streams.input != stdin) std::fclose(streams.input);
  status = finish_output(streams.output, status);

  status = draw_graphs(settings, neuron, lists, status);
  std::unique_ptr<Diagram> input_chain;
  std::unique_ptr<Diagram> output_chain;
  if (settings.to_fig) {
    if (settings.draw_input && build_input_diagram(neuron, diagram_settings, input_chain) != 0) {
      return 1;
    }
    if (settings.draw_output &&
        build_output_diagram(neuron, lists, diagram_settings, output_chain) != 0) {
      return 1;
    }
    if (settings.draw_input) status = (status != 0 || plot_diagram(input_chain.get()) != 0);
    if (settings.draw_output) status = (status != 0 || plot_diagram(output_chain.get()) != 0);
  }
  if (settings.verify) {
    write_verification_file(neuron, lists, neurites, input_chain.get(), output_chain.get());
  }
  if (neuron.output_syntax == kLorma && neuron.n_segments > 4000) {
    std::fprintf(stderr, "\nWARNING: recompile lorma with NSEG >= %d before using %s\n\n",
                 neuron.n_segments, neuron.output_name.c_str());
  }
  return status;
}

int run(int argc, const char* const* argv) {
  RunSettings settings;
  Diagram diagram_settings;
  preset_diagram_settings(diagram_settings);
  Neuron neuron;
  preset_neuron(neuron);
  const CommandLine line = parse_options(argc, argv);
  if (line.error.empty() && (line.help || line.version)) {
    if (line.help) write_help(stdout);
    if (line.version) std::printf("arborix %s\n", ARBORIX_VERSION);
    return finish_output(stdout, 0) == 0 ? 0 : 1;
  }
  if (!line.quiet) write_banner(stderr);
  if (!line.error.empty()) {
    std::fprintf(stderr, "arborix: %s\n", line.error.c_str());
    write_usage(line.words[0]);
    return 1;
  }
  apply_options(line, neuron);
  RunStreams streams;
  if (parse_arguments(line, settings, streams, diagram_settings, neuron) != 0) return 1;
  return run_conversion(settings, streams, neuron, diagram_settings);
}

}  // namespace arborix
