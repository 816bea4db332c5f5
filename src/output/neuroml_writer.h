// The NeuroML 2 document: the cell as the KALVEN division cuts it, one segment for each piece
// between consecutive 3-D points of each section and one cable group per section, so that
// every simulator that reads the community format gets the model that KALVEN gets.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// NeuroML asks for diameters greater than zero: a point of no diameter (the tips of a soma
// rebuilt from its outline) is written with this one, in um, and the notes count them.
inline constexpr double kLeastNeuromlDiameter = 1e-3;

// The text made into an id: letters, digits and '_' kept, every other byte '_', and "cell_"
// before a text that begins with a digit ("cell" for none).
std::string neuroml_id(std::string_view text);

// The id of the cell: the --template name when given; else the output file's base name
// without its extension (and without a ".cell" before it); the input's when the output is
// standard output; "cell" for neither.
std::string neuroml_cell_id(const Options& options);

// Appends the text as XML character data: '&', '<', '>' as entities, and every byte that is
// not part of a character XML allows (control bytes, broken UTF-8) as U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

// Writes the document; 0, or 16 after a failed write.
[[nodiscard]] int write_neuroml(std::FILE* out, const Morphology& m, const Model& model,
                                const Options& options);

}  // namespace arborix
