// The trees of a morphology from a cell that a modern reader imported.
#pragma once

#include "morph/morphology.h"
#include "readers/imported_cell.h"
#include "readers/reader_support.h"

namespace arborix {

// Neurites in order, each a root and its points, every point's children in the order of
// their indices, built as the legacy readers build them: a point with k > 2 children gets
// k - 2 zero-length copies below it that carry the extra side branches, and a root with
// k > 1 children starts k - 1 copies of itself as roots of their own (primary neurites
// from the same place). Copies are no tree points. A neurite of a single point has no
// segment and is left out. Points are numbered from 1 across the cell. A negative
// diameter marks a spine point, stored positive (a root keeps it as given). The soma
// outline is reconstructed as a QMX outline is; soma points are taken as they are; then
// the soma is completed (cylinder, or the warning that it has too few points).
Morphology morphology_from_imported(const ImportedCell& cell, InputSyntax syntax,
                                    const ReadContext& context);

}  // namespace arborix
