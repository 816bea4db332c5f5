// The schematic dendrogram of one primary neurite as SVG: every branch a horizontal line as
// long as the branch and as thick as its diameter shows, hung by a vertical connector from
// where it leaves its parent; the diagram layout fills it in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "picture/svg.h"
#include "util/vocabulary.h"

namespace arborix {

// One piece of a branch, such as a segment; pieces that continue one another on a row with
// a similar diameter and the same region are drawn as one line.
struct DendrogramLine {
  double x_start{};  // um along the neurite
  double x_end{};
  int row{};
  double diam{};                        // um
  std::optional<NeuriteType> region{};  // its colour; the drawing's type when not given
};

// A connector whose rows are equal draws nothing.
struct DendrogramConnector {
  double x{};
  int row_from{};                       // the parent's row
  int row_to{};                         // the branch's row
  std::optional<NeuriteType> region{};  // of the branch; the drawing's type when not given
};

// Text that starts at x, such as a branch's segment numbers at its distal end.
struct DendrogramLabel {
  double x{};
  int row{};
  std::string text;
};

// Rows may be numbered in any increasing way (0, 1, 2 or 8, 12, 16): each row that is used
// gets its own line, evenly spaced from the top down. x may start anywhere; the drawing
// spans what is given.
// The key lists the regions drawn where they are not just the neurite's type, which the
// title names.
struct DendrogramDrawing {
  int neurite_number{};  // from 1
  NeuriteType type = NeuriteType::dendrite;
  double total_length{};                // um
  std::vector<std::string> info_lines;  // under the title, such as the diagram's description
  std::vector<DendrogramLine> lines;
  std::vector<DendrogramConnector> connectors;
  std::vector<DendrogramLabel> labels;  // drawn only where the rows leave room for text
};

// "Neurite 3: apical dendrite, total length 1234.5 µm".
std::string dendrogram_title(const DendrogramDrawing& drawing);

// Where the drawing lies, in user units (um across; rows at row_pitch apart from row_top).
struct DendrogramLayout {
  ViewBox frame;    // the whole document
  ViewBox diagram;  // the lines, connectors and labels
  double unit_per_px = 1.0;
  double row_top{};  // y of the first row
  double row_pitch{};
};

DendrogramLayout layout_dendrogram(const DendrogramDrawing& drawing);

// The whole SVG document.
std::string draw_dendrogram(const DendrogramDrawing& drawing);

}  // namespace arborix
