// Graph files: dendrograms of line segments and labels, one file per neurite, for the
// digitized trees ("in%d.gph") and for the LORMA translation ("out%d.gph").
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/write_file.h"

namespace arborix {

// Write the files into the figure folder, one per primary neurite or translated tree.
// Every file is attempted: one that cannot be written is a failure with status 16 (see
// write_file). Translated paths that do not form trees end the drawing with a failure of
// status 1.
Failures draw_qmx_neuron(const Morphology& m, const FigureFiles& files = {});

// The same files as text, each handed to `take` with its name as it is drawn, instead of
// being written; translated paths that do not form trees throw the failure of status 1.
using GraphSink = std::function<void(const std::string& name, std::string_view text)>;
void draw_digitized_graphs(const Morphology& m, const FigureFiles& files, const GraphSink& take);
void draw_translated_graphs(const LormaLists& lists, const FigureFiles& files,
                            const GraphSink& take);
Failures draw_lorma_neuron(const LormaLists& lists, const FigureFiles& files = {});

// The drawing elements; each writes nothing when it would have no extent. A failed write
// throws a RunError (status 1).
void draw_scale_bar(std::FILE* out, double length, double x, double y);
void draw_connector(std::FILE* out, double x, int y1, int y2);
void draw_branch_line(std::FILE* out, double x1, double x2, int y, int first, int last);

// Deletes the diagram files of earlier runs from the figure folder (the current directory
// when empty): "in" or "out", a decimal number, then ".gph" or ".svg", nothing after.
// Nothing else is touched.
void remove_old_diagram_files(const std::string& folder = {});

// "in" or "out", digits, then ".gph" or ".svg" and nothing after: a name that the removal
// above deletes and the drawings replace.
bool is_old_diagram_file(std::string_view name);

}  // namespace arborix
