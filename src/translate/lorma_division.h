// Division of the neurites into numbered LORMA intervals of equal length per branch.
#pragma once

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// Fills the tables and every divided point's lorma_index; returns and stores n_segments.
int translate_lorma(Neuron& neuron, LormaLists& lists);

// Divides the path from `start` and then the paths of its side branches, the one nearest
// the terminal point first, each in the same way. `counter` is the next free index.
void divide_lorma_path(const Neuron& neuron, TreePoint* start, int& counter, LormaLists& lists);

// Cuts the translation branch from `start` to `end` into the fewest equal intervals no
// longer than `limit`, numbered from `first`, and gives each point its interval. A branch
// of zero length gets no interval: its points share the index of the start location, and
// `dx` is 0.
void make_dx_interval(double limit, int first, TreePoint* start, TreePoint* end, double& dx,
                      LormaLists& lists);

// Records the mean diameter of each interval of the branch; `index` moves past them.
void make_diam_intervals(int& index, const TreePoint* start, const TreePoint* end, double dx,
                         LormaLists& lists);

// Appends a diameter run, or extends the last one when both describe the same constant
// diameter.
void add_diam_interval(int first, int last, double first_diam, double last_diam, LormaLists& lists);

// |u - v| < |u + v| * 2e-15: two zeros are not close.
bool diameters_close(double u, double v);

}  // namespace arborix
