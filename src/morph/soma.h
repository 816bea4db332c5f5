// Soma reconstruction: a traced outline becomes a stack of circular cross-sections, and
// any stack of at least two becomes one equivalent cylinder.
#pragma once

#include "morph/morphology.h"
#include "util/diagnostics.h"

namespace arborix {

// These end the run on allocation failure.
void add_soma_point(Morphology& m, const SomaPoint& point);
void add_outline_point(OutlineRing& ring, int point_number, double x, double y, double z);
void free_outline(OutlineRing& ring);

// Sweeps the outline in x; does nothing for fewer than three outline points. With
// `average_z` the outline is first flattened to its mean z.
void soma_from_outline(Morphology& m, bool average_z);
// The cross-section at b.x against the edge from a to c (a single point when a == c).
void add_cross_section(Morphology& m, const OutlinePoint& a, const OutlinePoint& b,
                       const OutlinePoint& c);
void soma_cylinder(Morphology& m);

// After a reader: the soma points from the outline when the reader gave none, then the
// cylinder. Too few soma points for one, or a soma of no size, give the warnings and the
// stand-in soma; a cell with neither a soma nor a neurite throws a RunError.
void complete_soma(Morphology& m, bool average_z, WarningSink& warnings);

// Replaces the soma points with the stand-in soma of the cell's primary neurites and warns;
// throws a RunError when the cell has no neurite.
void stand_in_for_soma(Morphology& m, WarningSink& warnings);

}  // namespace arborix
