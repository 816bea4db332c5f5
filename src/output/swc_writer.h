// The SWC writer: a cell's morphology as a standard SWC file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/swc_cell.h"

namespace arborix {

// What an SWC file is written from; the views must outlive the call.
struct SwcWriting {
  std::string_view input_name;
  std::string_view input_syntax;            // its title, as the model header prints it ("Tarvolin")
  std::string_view description;             // lines, each ending "\n"
  std::span<const DiamPoint> soma;  // the soma's 3-D points (a stand-in one included)
  // Each point's parent is an earlier point of the same neurite (-1 for the first); the
  // children of a point are written in the order of their indices.
  std::span<const SwcNeurite> neurites;
};

// Appends the SWC text to `out`: comment header, the soma as a chain of type-1 points, then
// each neurite depth first, ids from 1 in writing order. Each neurite's first point has the
// first soma point as its parent, or -1 when there is no soma point.
void write_swc(std::string& out, const SwcWriting& what);

// True when one of an SWC file's comment lines (each ending "\n") is the first line that
// write_swc gives a file written from an ASC tracing: its points are that tracing's.
bool written_from_asc(std::string_view description);

}  // namespace arborix
