// Feeds arbitrary bytes through the whole conversion as a run of the program would take it:
// the first two bytes choose the options (output syntax and KALVEN's class form, accuracy,
// --max-length, --diam-factor, --average-z, --verify, --graph, a forced reader), the rest is
// the input file. Detection, reader, soma, translation, the model writer into memory, the
// verify report and the graph files into memory, and the pictures into strings. Every KALVEN
// and LORMA model is read back by the model checker. Every record is built afresh per input.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram/diagram.h"
#include "diagram/graph_files.h"
#include "model_check/kalven_reader.h"
#include "model_check/model_check.h"
#include "output/model_file.h"
#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "readers/read_morphology.h"
#include "translate/kalven_division.h"
#include "translate/translate.h"
#include "util/line_reader.h"
#include "util/write_file.h"
#include "verify/verification.h"

namespace {

using arborix::Accuracy;
using arborix::InputSyntax;
using arborix::OutputSyntax;

// A report no larger than this is also written out, into memory.
constexpr std::uint64_t kWrittenReport = 1 << 24;

// The LORMA division, the report's diagram listing and the tables take time for each
// segment: a few bytes with giant coordinates and a small segment bound would ask for up to
// 1,000,000,000 of them, a second's work that the fuzzer's time limit is not meant for.
constexpr int kLormaSegments = 200000;

constexpr const char* kStamp = "Thu Jan  1 00:00:00 1970\n";

constexpr std::array kSyntaxes{OutputSyntax::kalven, OutputSyntax::lorma,   OutputSyntax::multi,
                               OutputSyntax::swc,    OutputSyntax::neuroml, OutputSyntax::kalven,
                               OutputSyntax::lorma,  OutputSyntax::kalven};
constexpr std::array kAccuracies{Accuracy::entire_branch, Accuracy::branch_points, Accuracy::points,
                                 Accuracy::entire_branch};
constexpr std::array kLengths{0.0, 0.5, 3.0, 25.0};  // um; 0: no bound
constexpr std::array kDiamFactors{0.0, 0.1, 2.0, 40.0};
constexpr std::array<std::optional<InputSyntax>, 4> kForced{std::nullopt, InputSyntax::swc,
                                                            InputSyntax::asc, std::nullopt};

// Byte 0: syntax (bits 0-2; 5 is KALVEN's class form), accuracy (3-4), --average-z (5), --verify
// (6), --graph (7). Byte 1: --max-length (bits 0-1), --diam-factor (2-3), forced reader (4-5).
arborix::Options options_of(std::uint8_t a, std::uint8_t b, std::optional<InputSyntax>& forced) {
  arborix::Options options;
  options.quiet = true;
  options.output_syntax = kSyntaxes[a & 7];
  if ((a & 7) == 5) options.template_name = "Cell";  // the class form
  options.accuracy = arborix::is_kalven_family(options.output_syntax) ? Accuracy::entire_branch
                                                                      : kAccuracies[(a >> 3) & 3];
  options.average_z = (a & 32) != 0;
  options.verify = (a & 64) != 0;
  options.to_graph = (a & 128) != 0;
  options.draw_input = options.draw_output = options.to_fig = options.to_graph;
  options.max_seg_length = kLengths[b & 3];
  options.max_seg_diam_factor = kDiamFactors[(b >> 2) & 3];
  forced = kForced[(b >> 4) & 3];
  return options;
}

void draw_pictures(const arborix::Morphology& m, const arborix::Model& model,
                   arborix::Options options) {
  options.picture_sections = true;
  options.view = arborix::View::xz;
  const std::string cell = arborix::draw_cell(arborix::cell_drawing(m, model, options));
  if (!cell.ends_with("</svg>\n")) std::abort();  // a document cut short
  if (!options.to_fig) return;
  for (const auto& d : arborix::digitized_dendrograms(m, options)) arborix::draw_dendrogram(d);
  if (const auto diagram =
          arborix::build_output_diagram(m, model, options, arborix::DiagramDetail::branches)) {
    for (const auto& d : arborix::translated_dendrograms(m, model, *diagram, options)) {
      arborix::draw_dendrogram(d);
    }
  }
}

void draw_graphs(const arborix::Morphology& m, const arborix::Model& model,
                 const arborix::Options& options) {
  const auto whole = [](const std::string&, std::string_view text) {
    if (!text.ends_with("\n")) std::abort();  // a graph file cut short
  };
  arborix::draw_digitized_graphs(m, {}, whole);
  if (options.accuracy == Accuracy::entire_branch &&
      !arborix::is_kalven_family(options.output_syntax)) {
    arborix::draw_translated_graphs(model.lorma, {}, whole);
  }
}

// The report as its size is measured and, when not too large, as it is written.
void write_report(const arborix::Morphology& m, const arborix::Model& model,
                  const arborix::Options& options) {
  std::optional<arborix::Diagram> diagram;
  if (options.to_fig) diagram = arborix::build_output_diagram(m, model, options);
  const arborix::Diagram* listed = diagram ? &*diagram : nullptr;
  const std::uint64_t size = arborix::verification_report_size(m, model, options, listed);
  if (size > kWrittenReport) return;
  const std::string report = arborix::written_text(
      [&](std::FILE* out) { arborix::write_verification_report(out, m, model, options, listed); });
  if (report.size() != size) std::abort();  // the limit would be checked against a wrong size
}

std::string model_text(const arborix::Morphology& m, const arborix::Model& model,
                       const arborix::Options& options) {
  return arborix::written_text([&](std::FILE* out) {
    // Only a failed memory stream could fail the write.
    static_cast<void>(arborix::write_model(out, m, model, options));
  });
}

// A point of the input with a diameter of 0, or a negative one (a spine's mark in some
// syntaxes), is written as it is, and the checker refuses a diameter that is not positive: a
// known finding, left to be decided, that would hide every other.
bool has_unusable_diameter(const arborix::Morphology& m) {
  for (const arborix::TreePoint& p : m.tree_store) {
    if (!(p.diam > 0)) return true;
  }
  return false;
}

bool known(const std::string& fault, bool unusable_diameters) {
  return unusable_diameters && (fault.find("a value of ") != std::string::npos ||
                                fault.find("a diameter of ") != std::string::npos);
}

// Every KALVEN model (plain, or a class of which one object is made) must load to its end as
// the simulator reads it, and every LORMA or MULTI model pass the model checker: a model that
// does not is a finding. The checker's further rules for KALVEN are the test suite's, on real
// and generated cells.
void check_model(const std::string& text, const arborix::Morphology& m,
                 const arborix::Options& options) {
  std::vector<std::string> faults;
  if (arborix::is_lorma_family(options.output_syntax)) faults = model_check::check_lorma(text);
  if (options.output_syntax == OutputSyntax::kalven) {
    model_check::Simulation simulation;
    const bool loaded = simulation.load(text) && (options.template_name.empty() ||
                                                  simulation.instantiate(options.template_name));
    if (!loaded) faults.push_back("the model does not load");
    for (const model_check::Fault& fault : simulation.faults()) {
      faults.push_back("line " + std::to_string(fault.line) + ": " + fault.what);
    }
  }
  // The reading stops at these bytes, silently, even in a comment.
  if (text.find_first_of(std::string_view("\0\x04\x1a\xff", 4)) != std::string::npos &&
      options.output_syntax != OutputSyntax::swc &&
      options.output_syntax != OutputSyntax::neuroml) {
    faults.push_back("a byte at which KALVEN stops reading");
  }
  const bool unusable_diameters = has_unusable_diameter(m);
  bool found = false;
  for (const std::string& fault : faults) {
    if (known(fault, unusable_diameters)) continue;
    std::fprintf(stderr, "model check: %s\n", fault.c_str());
    found = true;
  }
  if (found) std::abort();
}

// Whether the KALVEN division, which only counts the segments, counts more than
// kLormaSegments, or cuts a section to the simulator's limit and so counts fewer than the
// bound asks for.
bool too_many_segments(const arborix::Model& counted) {
  if (counted.n_segments > kLormaSegments) return true;
  for (const arborix::Neurite& neurite : counted.neurites) {
    for (const arborix::Section& section : neurite.sections) {
      if (section.nseg >= arborix::kMaxSectionSegments) return true;
    }
  }
  return false;
}

// The options, with the segment bounds dropped where a LORMA or MULTI division would give
// more than kLormaSegments.
arborix::Options bounded(const arborix::Morphology& m, arborix::Options options) {
  if (!arborix::is_lorma_family(options.output_syntax)) return options;
  arborix::Options counted = options;
  counted.output_syntax = OutputSyntax::kalven;
  counted.accuracy = Accuracy::entire_branch;
  arborix::CollectedWarnings ignored;
  if (too_many_segments(arborix::translate(m, counted, kStamp, ignored))) {
    options.max_seg_length = 0;
    options.max_seg_diam_factor = 0;
  }
  return options;
}

void convert(std::string_view text, const arborix::Options& chosen,
             std::optional<InputSyntax> forced) {
  arborix::CollectedWarnings warnings;
  arborix::LineReader input(text);
  const arborix::ReadContext context{"fuzz", chosen.average_z, nullptr, &warnings, forced};
  const arborix::Morphology m = arborix::read_morphology(input, context);
  const arborix::Options options = bounded(m, chosen);
  const arborix::Model model = arborix::translate(m, options, kStamp, warnings);
  const std::string written = model_text(m, model, options);
  check_model(written, m, options);
  draw_pictures(m, model, options);
  if (options.to_graph) draw_graphs(m, model, options);
  if (options.verify) write_report(m, model, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::optional<InputSyntax> forced;
  const arborix::Options options = options_of(data[0], data[1], forced);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  try {
    convert(text, options, forced);
  } catch (const arborix::RunError&) {
  }
  return 0;
}
