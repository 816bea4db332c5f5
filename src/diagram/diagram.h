// Schematic diagrams of the translated data, laid out as dendrograms with one row per
// branch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// Plotting destination bits.
enum DiagramDestination : int { kToFig = 1, kToGraph = 2 };

struct DiagramSegment {
  int index = 0;
  double dx = 0.0;
  double diam = 0.0;
  double x_start = 0.0;
  int y_start = 0;
  double filled_size = 0.0;
  double open_size = 0.0;
  int filled = 0;
  int open = 0;
  int filled_shape = 0;
  int open_shape = 0;
};

struct DiagramBranch {
  int first = 0;
  int last = 0;
  int root = 0;
  int con_L = 0;
  double con_x = 0.0;
  int y = 0;
  double lbl_x = 0.0;
  std::string label;
};

// A built diagram with the settings it is drawn with.
struct Diagram {
  std::string description;
  int from_digitized = 0;
  int destinations = 0;
  int show_labels = 0;
  int show_diameters = 0;
  int segment_separation = 0;
  double branch_separation = 0.0;
  int distal_branch = 0;
  int y_min = 0;
  int y_max = 0;
  double x_min = 0.0;
  double x_max = 0.0;
  double diam_min = 0.0;
  double diam_max = 0.0;
  double scalebar_length = 0.0;
  double label_height = 0.0;
  double description_height = 0.0;
  double max_tag_size = 0.0;
  double tag_separation = 0.0;
  double connection_width = 0.0;
  int segment_count = 0;
  int branch_count = 0;
  std::vector<DiagramSegment> segments;
  std::vector<DiagramBranch> branches;
};

// An empty diagram with the default settings: the fig destination, and the graph one
// when the options ask for it.
Diagram diagram_settings(const Options& options);

// How much of a diagram is kept: every segment with its place (the report lists them), or
// only the branches (the pictures), so that the memory follows the branches, not the
// segments; `segments` then stays empty, and the extents of the diameters 0.
enum class DiagramDetail { segments, branches };

// The diagram of the translated LORMA data (none for KALVEN output). Throws a RunError
// when the paths do not form trees on the soma.
std::optional<Diagram> build_output_diagram(const Morphology& m, const Model& model,
                                            const Options& options,
                                            DiagramDetail detail = DiagramDetail::segments);

}  // namespace arborix
