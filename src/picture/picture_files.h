// The pictures a run draws after its model file: with --fig the SVG dendrograms
// "in%d.svg" and "out%d.svg" wherever the graph files "in%d.gph" and "out%d.gph" are drawn,
// and with --picture the drawing of the whole cell.
#pragma once

#include <string>
#include <string_view>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// Draws every picture asked for and returns `status` combined with its own: 16 when a file
// could not be written, 1 when the translated trees form no diagram. Nothing is drawn after
// a failed model file (`status` not 0). Each failure is printed on standard error.
int draw_pictures(const Options& options, const Morphology& m, const Model& model, int status);

// Writes one picture whole under its name, or leaves no file. 0, or 16 after printing
// "arborix: <name>: <reason>".
int write_picture_file(const std::string& name, std::string_view svg);

}  // namespace arborix
