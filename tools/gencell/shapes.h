// The shapes of a generated cell, each written as a stream of tree points.
#pragma once

#include "gencell/geometry.h"

namespace arborix::gencell {

enum class Shape { random, chain, nested, many, duplicates };

// Grows the cell's trees into `sink`. `points` counts tree points as the reader counts them;
// `segments` is set for the syntax of segment lines, each of which makes two.
void generate(Shape shape, int points, int neurites, bool segments, Random& rng, const Soma& soma,
              Sink& sink);

}  // namespace arborix::gencell
