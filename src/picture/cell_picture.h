// The drawing of a whole cell: every segment projected onto a plane as a line of its
// diameter, coloured by its region, with the soma, a key, a scale bar and a title.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/svg.h"
#include "util/vocabulary.h"

namespace arborix {

// A neurite point. The segment from its parent to it is drawn with its diameter.
struct PicturePoint : DiamPoint {
  int parent = -1;  // index of the point it grows from, below its own; -1 for a first point
  // The section (or interval) of the segment ending here, any numbering. With shading, a
  // segment takes the shade of the one ending at its parent where both carry the same
  // number, and the other shade where they do not.
  int section{};
};

struct PictureNeurite {
  NeuriteType type = NeuriteType::dendrite;
  std::vector<PicturePoint> points;
  // The region of the segment ending at each point, where they differ from the neurite's
  // type; empty when every segment has that type.
  std::vector<NeuriteType> regions;

  NeuriteType region(std::size_t i) const { return i < regions.size() ? regions[i] : type; }
};

// Either may be empty; both are drawn filled when given, or as a dashed outline for a
// stand-in soma, which the file did not give.
struct PictureSoma {
  std::vector<Point3> outline;  // one closed contour
  // Cross-sections, linked by `parent` as a neurite's points are (a list in order links each
  // to the one before); each link is drawn as the frustum between the two discs, a point
  // linked to none as a sphere. `section` is not used.
  std::vector<PicturePoint> points;
  bool stand_in{};
};

struct CellDrawing {
  std::string title;                    // the input's name
  std::vector<std::string> info_lines;  // under the title, such as the totals
  PictureSoma soma;
  std::vector<PictureNeurite> neurites;
  View view = View::xy;
  bool shade_sections{};
};

// Where everything lies, in user units (micrometres; y down, the data's upward axis negated).
struct CellLayout {
  ViewBox frame;  // the whole document
  ViewBox cell;   // what is drawn of the cell, stroke widths included
  double unit_per_px = 1.0;
  double min_width{};  // the narrowest stroke, so that thin neurites still show
  int decimals = 2;    // of every coordinate in the document
};

CellLayout layout_cell(const CellDrawing& drawing);

// The whole SVG document.
std::string draw_cell(const CellDrawing& drawing);

}  // namespace arborix
