// The parser of the nested forms of Neurolucida ASC: contours, trees, marker sets and
// metadata. A cell-body contour becomes the soma outline; several become soma 3-D points, one
// for each focal plane traced. Every open list lives on a heap stack of the parser, never on
// the call stack: files nest splits many thousands deep.
#pragma once

#include <string>
#include <string_view>

#include "readers/asc_trees.h"
#include "readers/imported_soma.h"
#include "util/diagnostics.h"
#include "util/line_reader.h"

namespace arborix {

// What the parse gives besides the trees.
struct ParsedCell {
  std::string description;
  ImportedSoma soma;
};

// Parses the whole input, its trees into `trees`. Throws RunError (status 1, the message
// naming the input and the line) for input that is not well-formed ASC; warnings about what
// was skipped go to `warnings`. The description is the lines before the first token. With
// `average_z` a single cell body contour is flattened to its mean z before the soma is built.
ParsedCell parse_asc(std::string_view name, LineReader& input, WarningSink& warnings,
                     AscTrees& trees, bool average_z);

}  // namespace arborix
