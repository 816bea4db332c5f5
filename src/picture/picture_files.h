// The pictures a run draws after its model file: with --fig the SVG dendrograms
// "in%d.svg" and "out%d.svg" wherever the graph files "in%d.gph" and "out%d.gph" are drawn,
// and with --picture the drawing of the whole cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagram/diagram.h"
#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"
#include "util/write_file.h"

namespace arborix {

// Whether the out%d.svg dendrograms are asked for: where the graph destination draws
// out%d.gph, from the LORMA tables over each entire branch.
bool draws_translated_dendrograms(const Options& options);

// Draws every picture asked for, the out%d.svg dendrograms from the run's output `diagram`
// (none when null), and gives the failures in the order they came: each file that could not
// be written, status 16. A picture that fails leaves the others to be drawn. The
// dendrograms go into the figure folder of `files`; every file written joins its record.
Failures draw_pictures(const Options& options, const Morphology& m, const Model& model,
                       const Diagram* diagram, const FigureFiles& files = {});

// Writes one picture whole under its name, or leaves no file and gives the failure,
// "arborix: <name>: <reason>".
std::optional<RunError> write_picture_file(const std::string& name, std::string_view svg,
                                           WrittenFiles* written = nullptr);

}  // namespace arborix
