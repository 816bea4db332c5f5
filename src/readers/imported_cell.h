// A cell read from a format that types its neurites (SWC, Neurolucida ASC), before it
// becomes a morphology: its readers fill this record, one builder turns it into trees.
#pragma once

#include <string>
#include <vector>

#include "util/vocabulary.h"

namespace arborix {

struct ImportedPoint {
  Point3 at;
  double diam = 0.0;  // negative marks a spine point, as in the legacy formats
  int parent = -1;    // index into the neurite's points, always below this point's; -1 first
  int line = 0;       // input line, for messages
};

// A primary neurite. Its first point is the one that leaves the soma; a point's children
// are visited in the order of their indices.
struct ImportedNeurite {
  NeuriteType type = NeuriteType::dendrite;
  std::vector<ImportedPoint> points;
};

struct ImportedSomaPoint {
  Point3 at;
  double diam = 0.0;
};

// At most one of `outline` and `points` is filled; neither means the cell has no soma.
struct ImportedSoma {
  std::vector<Point3> outline;            // one traced contour, in tracing order
  std::vector<ImportedSomaPoint> points;  // or the soma's 3-D points
  std::string note;  // how the soma was built, for the header ("from 3 contours"); may be empty
};

struct ImportedCell {
  std::string description;  // the comment lines before the data, each ending "\n"
  ImportedSoma soma;
  std::vector<ImportedNeurite> neurites;  // in output order
};

}  // namespace arborix
