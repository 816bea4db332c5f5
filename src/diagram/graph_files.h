// Graph files: dendrograms of line segments and labels, one file per neurite, for the
// digitized trees ("in%d.gph") and for the LORMA translation ("out%d.gph").
#pragma once

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

int draw_qmx_neuron(const Neuron& neuron);
int draw_lorma_neuron(const LormaLists& lists);

// Deletes the diagram files of earlier runs from the current directory: "in" or "out",
// a decimal number, then ".gph" or ".fig" and anything after. Nothing else is touched.
void remove_old_diagram_files();

}  // namespace arborix
