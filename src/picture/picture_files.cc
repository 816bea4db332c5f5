/*
 * Draws the requested pictures in turn and collects failures instead of stopping at the first.
 * draw_pictures obtains each picture as SVG text and passes it to write_picture_file, which turns
 * a RunError from the write into a returned value for the list. The writes all get the same
 * files.written pointer.
 */
#include "picture/picture_files.h"

#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "util/write_file.h"

namespace arborix {
namespace {

void write_dendrograms(const char* prefix, const std::vector<DendrogramDrawing>& drawings,
                       const FigureFiles& files, Failures& failures) {
  int number = 0;
  for (const DendrogramDrawing& d : drawings) {
    // The number advances even when a write fails, so it stays the place of the dendrogram in the
    // list, counted from 1.
    const std::string name = files.path(prefix + std::to_string(++number) + ".svg");
    if (std::optional<RunError> failure =
            write_picture_file(name, draw_dendrogram(d), files.written)) {
      failures.push_back(std::move(*failure));
    }
  }
}

}  // namespace

bool draws_translated_dendrograms(const Options& options) {
  return options.to_fig && options.draw_output && is_lorma_family(options.output_syntax) &&
         options.accuracy == Accuracy::entire_branch;
}

std::optional<RunError> write_picture_file(const std::string& name, std::string_view svg,
                                           WrittenFiles* written) {
  // Only a RunError becomes a return value; any other exception passes on to the caller.
  try {
    write_text_file(name, svg, written);
    return std::nullopt;
  } catch (const RunError& error) {
    return error;
  }
}

Failures draw_pictures(const Options& options, const Morphology& m, const Model& model,
                       const Diagram* diagram, const FigureFiles& files) {
  Failures failures;
  if (options.to_fig && options.draw_input) {
    write_dendrograms("in", digitized_dendrograms(m, options), files, failures);
  }
  if (diagram != nullptr && draws_translated_dendrograms(options)) {
    write_dendrograms("out", translated_dendrograms(m, model, *diagram, options), files, failures);
  }
  // This name is used as given, without files.path, unlike those of the dendrograms.
  if (!options.picture_name.empty()) {
    if (std::optional<RunError> failure = write_picture_file(
            options.picture_name, draw_cell(cell_drawing(m, model, options)), files.written)) {
      failures.push_back(std::move(*failure));
    }
  }
  return failures;
}

}  // namespace arborix
