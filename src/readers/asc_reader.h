// Neurolucida ASC input: nested lists of contours, trees, marker sets and metadata, read into
// the record of the typed formats or straight into a morphology. A cell-body contour becomes
// the soma outline; several become soma 3-D points, one for each focal plane traced.
#pragma once

#include <string_view>

#include "morph/morphology.h"
#include "readers/imported_morphology.h"
#include "readers/reader_support.h"
#include "util/diagnostics.h"
#include "util/line_reader.h"

namespace arborix {

// True when, after ';' comments and white space, the text begins with '('. The text is the
// beginning of the input; false when it ends before any token.
bool looks_like_asc(LineReader& input);

// Reads the whole input. Throws RunError (status 1, the message naming the input and the
// line) for input that is not well-formed ASC; warnings about what was skipped go to
// `warnings`. The description is the lines before the first token.
ImportedCell read_asc(std::string_view input_name, LineReader& input, WarningSink& warnings);

// The same cell as the trees and soma of a morphology, as morphology_from_imported builds
// them from read_asc's cell, but built while the input is read, without that cell in between.
Morphology asc_morphology(LineReader& input, const ReadContext& context);

}  // namespace arborix
