// The schematic dendrograms of the fig destination filled in, one per primary neurite: the
// digitized trees laid out as the graph files "in%d.gph" lay them out, the translated
// trees from the layout of the output diagram.
#pragma once

#include <vector>

#include "diagram/diagram.h"
#include "morph/morphology.h"
#include "picture/dendrogram_svg.h"

namespace arborix {

// One per primary neurite in order: each path a row, labelled with its first and last
// point numbers; every segment a piece as thick as the mean of its two ends, in its region.
std::vector<DendrogramDrawing> digitized_dendrograms(const Morphology& m, const Options& options);

// One per tree of the diagram in order, numbered and typed by the primary neurite it comes
// from: each interval a piece, cut where the tree's region changes within it, each branch
// labelled with its interval numbers.
std::vector<DendrogramDrawing> translated_dendrograms(const Morphology& m, const Model& model,
                                                      const Diagram& diagram,
                                                      const Options& options);

}  // namespace arborix
