// Division of the neurites into numbered LORMA intervals of equal length per branch.
#pragma once

#include "morph/morphology.h"
#include "translate/branches.h"
#include "translate/model.h"

namespace arborix {

// Fills model.lorma, model.lorma_indices and model.n_segments.
void translate_lorma(const Morphology& m, Accuracy accuracy, const SegmentBound& bound,
                     Model& model);

// Divides the path from `start` and then the paths of its side branches, the one nearest
// the terminal point first, each in the same way. `counter` is the next free index.
void divide_lorma_path(Accuracy accuracy, const SegmentBound& bound, const TreePoint* start,
                       int& counter, Model& model);

// Cuts the translation branch from `start` (to `extent.end`, `extent.length` long) into the
// fewest equal intervals no longer than `limit`, numbered from `first`, and gives each point
// its interval. A branch of zero length gets no interval: its points share the index of the
// start location, and `dx` is 0.
void make_dx_interval(double limit, int first, const TreePoint* start, const BranchExtent& extent,
                      double& dx, Model& model);

// Records the mean diameter of each interval of the branch; `index` moves past them.
void make_diam_intervals(int& index, const TreePoint* start, const TreePoint* end, double dx,
                         Model& model);

// Appends a diameter run, or extends the last one when both describe the same constant
// diameter.
void add_diam_interval(int first, int last, double first_diam, double last_diam, LormaLists& lists);

// |u - v| < |u + v| * 2e-15: two zeros are not close.
bool diameters_close(double u, double v);

}  // namespace arborix
