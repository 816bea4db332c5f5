// The SWC reader: one point per line (id, type, x, y, z, radius, parent), the format of the
// public morphology archives.
#pragma once

#include <optional>
#include <string_view>

#include "morph/morphology.h"
#include "readers/imported_morphology.h"
#include "readers/reader_support.h"
#include "readers/swc_table.h"
#include "util/diagnostics.h"
#include "util/line_reader.h"

namespace arborix {

// True when, after `#` comment lines and blank lines, the first line of `input` starts with
// at least 7 numbers. A last line without a line end counts as a line.
bool looks_like_swc(LineReader& input);

// Reads a whole SWC input. The soma's 3-D points follow the archives' conventions (one
// point, the three-point soma, else the longest path through the soma points); a cell with
// no soma point or a soma of zero size gets an empty soma. Input warnings go to `warnings`;
// bad input throws RunError (status 1) naming `input_name` and the line.
ImportedCell read_swc(std::string_view input_name, LineReader& input, WarningSink& warnings);

// The same cell as the trees and soma of a morphology, as morphology_from_imported builds
// them from read_swc's cell, but without that cell in between.
Morphology swc_morphology(LineReader& input, const ReadContext& context);

// The same in one pass over an input that may yet turn out to be no SWC file (see SwcWatch):
// no morphology when the reading stopped or the input failed.
std::optional<Morphology> swc_morphology(LineReader& input, const ReadContext& context,
                                         SwcWatch& watch);

}  // namespace arborix
