// The SWC writer: a cell's morphology as a standard SWC file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morph/membrane.h"
#include "output/swc_cell.h"

namespace arborix {

// What an SWC file is written from; the views must outlive the call.
struct SwcWriting {
  std::string_view input_name;
  std::string_view input_syntax;   // its title, as the model header prints it ("Tarvolin")
  std::string_view description;    // lines, each ending "\n"
  std::optional<SomaSphere> soma;  // none: the neurites are roots of their own
  // Each point's parent is an earlier point of the same neurite (-1 for the first); the
  // children of a point are written in the order of their indices.
  std::span<const SwcNeurite> neurites;
  bool soma_stand_in{};  // the input gave no soma of any size; a comment line says so
};

// Appends the SWC text to `out`: comment header, the soma in the three-point form of the
// public archives (its centre, then the two points at -r and +r along y, each with radius
// r, both children of the centre), then each neurite depth first, ids from 1 in writing
// order. Each neurite's first point has the centre as its parent, or -1 without a soma.
void write_swc(std::string& out, const SwcWriting& what);

}  // namespace arborix
