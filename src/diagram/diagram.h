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
  int index{};
  double dx{};
  double diam{};
  double x_start{};
  int y_start{};
  double filled_size{};
  double open_size{};
  int filled{};
  int open{};
  int filled_shape{};
  int open_shape{};
};

struct DiagramBranch {
  int first{};
  int last{};
  int root{};
  int con_L{};
  double con_x{};
  int y{};
  double lbl_x{};
  std::string label;
};

// A built diagram with the settings it is drawn with.
struct Diagram {
  std::string description;
  int from_digitized{};
  int destinations{};
  int show_labels{};
  int show_diameters{};
  int segment_separation{};
  double branch_separation{};
  int distal_branch{};
  int y_min{};
  int y_max{};
  double x_min{};
  double x_max{};
  double diam_min{};
  double diam_max{};
  double scalebar_length{};
  double label_height{};
  double description_height{};
  double max_tag_size{};
  double tag_separation{};
  double connection_width{};
  int segment_count{};
  int branch_count{};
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
