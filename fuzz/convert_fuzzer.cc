// Feeds arbitrary bytes through the whole conversion as an input file: detection (and the
// typed readers forced, whatever the bytes look like), reader, soma, both translation
// families in every accuracy mode, the model writers (SWC too) into a memory stream, and
// the pictures into strings. Every record is built afresh per input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "diagram/diagram.h"
#include "output/model_file.h"
#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "readers/read_morphology.h"
#include "translate/translate.h"
#include "util/line_reader.h"

namespace {

void draw_pictures(const arborix::Morphology& m, const arborix::Model& model,
                   arborix::Options options) {
  options.picture_sections = true;
  options.view = arborix::View::xz;
  const std::string cell = arborix::draw_cell(arborix::cell_drawing(m, model, options));
  for (const auto& d : arborix::digitized_dendrograms(m, options)) arborix::draw_dendrogram(d);
  if (const auto diagram = arborix::build_output_diagram(m, model, options)) {
    for (const auto& d : arborix::translated_dendrograms(m, model, *diagram, options)) {
      arborix::draw_dendrogram(d);
    }
  }
  if (!cell.ends_with("</svg>\n")) std::abort();  // a document cut short
}

struct Run {
  arborix::OutputSyntax syntax;
  arborix::Accuracy accuracy;
  std::optional<arborix::InputSyntax> forced = std::nullopt;
};

void convert(std::string_view text, const Run& run) {
  arborix::Options options;
  options.quiet = true;
  options.output_syntax = run.syntax;
  options.accuracy = run.accuracy;
  arborix::CollectedWarnings warnings;
  arborix::LineReader input(text);
  const arborix::ReadContext context{"fuzz", false, nullptr, &warnings, run.forced};
  const arborix::Morphology m = arborix::read_morphology(input, context);
  const arborix::Model model =
      arborix::translate(m, options, "Thu Jan  1 00:00:00 1970\n", warnings);
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (out == nullptr) return;
  // Only a failed memory stream could fail the write; what is drawn next does not need it.
  static_cast<void>(arborix::write_model(out, m, model, options));
  std::fclose(out);
  std::free(data);
  draw_pictures(m, model, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arborix::Accuracy;
  using arborix::InputSyntax;
  using arborix::OutputSyntax;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Run& run :
       {Run{OutputSyntax::kalven, Accuracy::entire_branch},
        Run{OutputSyntax::lorma, Accuracy::entire_branch},
        Run{OutputSyntax::multi, Accuracy::branch_points},
        Run{OutputSyntax::lorma, Accuracy::points}, Run{OutputSyntax::swc, Accuracy::branch_points},
        Run{OutputSyntax::neuroml, Accuracy::entire_branch},
        Run{OutputSyntax::kalven, Accuracy::branch_points, InputSyntax::swc},
        Run{OutputSyntax::kalven, Accuracy::branch_points, InputSyntax::asc}}) {
    try {
      convert(text, run);
    } catch (const arborix::RunError&) {
    }
  }
  return 0;
}
