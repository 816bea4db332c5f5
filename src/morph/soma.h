// Soma reconstruction: a traced outline becomes a stack of circular cross-sections, and
// any stack of at least two becomes one equivalent cylinder.
#pragma once

#include "morph/neuron.h"

namespace arborix {

constexpr double kPi = 3.141592653589793;

// Sweeps the outline in x; does nothing for fewer than three outline points.
void soma_from_outline(Neuron& neuron);
// The cross-section at b.x against the edge from a to c (a single point when a == c).
void add_cross_section(Neuron& neuron, const OutlinePoint& a, const OutlinePoint& b,
                       const OutlinePoint& c);
void soma_cylinder(Neuron& neuron);

}  // namespace arborix
