#include "picture/picture_files.h"

#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "util/write_file.h"

namespace arborix {
namespace {

void write_dendrograms(const char* prefix, const std::vector<DendrogramDrawing>& drawings,
                       Failures& failures) {
  int number = 0;
  for (const DendrogramDrawing& d : drawings) {
    const std::string name = prefix + std::to_string(++number) + ".svg";
    if (std::optional<RunError> failure = write_picture_file(name, draw_dendrogram(d))) {
      failures.push_back(std::move(*failure));
    }
  }
}

}  // namespace

bool draws_translated_dendrograms(const Options& options) {
  return options.to_fig && options.draw_output && is_lorma_family(options.output_syntax) &&
         options.accuracy == Accuracy::entire_branch;
}

std::optional<RunError> write_picture_file(const std::string& name, std::string_view svg) {
  try {
    write_text_file(name, svg);
    return std::nullopt;
  } catch (const RunError& error) {
    return error;
  }
}

Failures draw_pictures(const Options& options, const Morphology& m, const Model& model,
                       const Diagram* diagram) {
  Failures failures;
  if (options.to_fig && options.draw_input) {
    write_dendrograms("in", digitized_dendrograms(m, options), failures);
  }
  if (diagram != nullptr && draws_translated_dendrograms(options)) {
    write_dendrograms("out", translated_dendrograms(m, model, *diagram, options), failures);
  }
  if (!options.picture_name.empty()) {
    if (std::optional<RunError> failure =
            write_picture_file(options.picture_name, draw_cell(cell_drawing(m, model, options)))) {
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

}  // namespace arborix
