#include "picture/picture_files.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "diagram/diagram.h"
#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "util/diagnostics.h"
#include "util/output_stream.h"
#include "util/write_file.h"

namespace arborix {
namespace {

int write_dendrograms(const char* prefix, const std::vector<DendrogramDrawing>& drawings) {
  int status = 0;
  int number = 0;
  for (const DendrogramDrawing& d : drawings) {
    const std::string name = prefix + std::to_string(++number) + ".svg";
    status = combine_status(status, write_picture_file(name, draw_dendrogram(d)));
  }
  return status;
}

// Where the graph destination draws out%d.gph: the LORMA tables over each entire branch.
int draw_translated(const Options& options, const Morphology& m, const Model& model) {
  std::optional<Diagram> diagram;
  try {
    diagram = build_output_diagram(m, model, options);
  } catch (const RunError& error) {
    std::fputs(error.message.c_str(), stderr);
    return error.status;
  }
  if (!diagram) return 0;
  return write_dendrograms("out", translated_dendrograms(m, model, *diagram, options));
}

}  // namespace

int write_picture_file(const std::string& name, std::string_view svg) {
  try {
    write_text_file(name, svg);
    return 0;
  } catch (const RunError& error) {
    std::fputs(error.message.c_str(), stderr);
    return error.status;
  }
}

int draw_pictures(const Options& options, const Morphology& m, const Model& model, int status) {
  if (status != 0) return status;
  if (options.to_fig && options.draw_input) {
    status = combine_status(status, write_dendrograms("in", digitized_dendrograms(m, options)));
  }
  if (options.to_fig && options.draw_output && is_lorma_family(options.output_syntax) &&
      options.accuracy == Accuracy::entire_branch) {
    status = combine_status(status, draw_translated(options, m, model));
  }
  if (!options.picture_name.empty()) {
    status = combine_status(status, write_picture_file(options.picture_name,
                                                       draw_cell(cell_drawing(m, model, options))));
  }
  return status;
}

}  // namespace arborix
