// The operations with which the readers fill the morphology record.
#pragma once

#include "morph/neuron.h"

namespace arborix {

// Starts a new tree: the root is linked after `last_root` (or becomes `trees`) and becomes
// both the last root and the current point. The diameter is kept as given. 0, or 1 after
// an allocation failure report.
int new_tree_root(Neuron& neuron, int point_number, TreePoint*& current, TreePoint*& last_root,
                  double x, double y, double z, double diam);

// Attaches a point to `current` (as `child`, or as `branch` when the child is taken) and
// makes it current. A negative diameter marks a spine point ("SB") and is stored positive.
int new_child_point(Neuron& neuron, int point_number, TreePoint*& current, double x, double y,
                    double z, double diam);

double distance(double x1, double x2, double y1, double y2, double z1, double z2);

// These end the run on allocation failure.
void add_soma_point(Neuron& neuron, double x, double y, double z, double diam);
void add_outline_point(OutlineRing& ring, int point_number, double x, double y, double z);

void free_outline(OutlineRing& ring);

}  // namespace arborix
