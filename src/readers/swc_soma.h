// The soma of an SWC file, from its type-1 points by the archives' conventions: one point,
// the three-point soma, else the longest path through the soma points.
#pragma once

#include <vector>

#include "readers/imported_soma.h"
#include "readers/reader_support.h"
#include "readers/swc_table.h"

namespace arborix {

// `soma`: the positions of the soma points in id order, whose places are released. A soma
// of zero size is left empty; the points off the path are left out with a warning.
ImportedSoma swc_soma(SwcTable& table, const std::vector<int>& soma, const ReadContext& context);

}  // namespace arborix
