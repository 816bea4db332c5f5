// Feeds arbitrary bytes through the whole conversion as an input file: detection, reader,
// soma, both translation families in every accuracy mode, the model writers into a memory
// stream, and the pictures into strings. Every record is built afresh per input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagram/diagram.h"
#include "output/header.h"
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

void convert(std::string_view text, arborix::OutputSyntax syntax, arborix::Accuracy accuracy) {
  arborix::Options options;
  options.quiet = true;
  options.output_syntax = syntax;
  options.accuracy = accuracy;
  arborix::CollectedWarnings warnings;
  arborix::LineReader input(text);
  const arborix::ReadContext context{"fuzz", false, true, &warnings};
  const arborix::Morphology m = arborix::read_morphology(input, context);
  const arborix::Model model =
      arborix::translate(m, options, "Thu Jan  1 00:00:00 1970\n", warnings);
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (out == nullptr) return;
  arborix::write_model(out, m, model, options);
  std::fclose(out);
  std::free(data);
  draw_pictures(m, model, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arborix::Accuracy;
  using arborix::OutputSyntax;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  struct Run {
    OutputSyntax syntax;
    Accuracy accuracy;
  };
  for (const Run run : {Run{OutputSyntax::kalven, Accuracy::entire_branch},
                        Run{OutputSyntax::lorma, Accuracy::entire_branch},
                        Run{OutputSyntax::multi, Accuracy::branch_points},
                        Run{OutputSyntax::lorma, Accuracy::points}}) {
    try {
      convert(text, run.syntax, run.accuracy);
    } catch (const arborix::RunError&) {
    }
  }
  return 0;
}
