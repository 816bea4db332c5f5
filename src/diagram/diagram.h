// Schematic diagrams: the settings template and the diagrams built from it, laid out as
// dendrograms with one row per branch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "morph/neuron.h"
#include "translate/results.h"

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

// Serves as the settings template and as each built diagram, which starts as a copy of
// the settings.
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
  std::unique_ptr<Diagram> next;
};

void preset_diagram_settings(Diagram& settings);

// Builds the diagram of the translated data into `chain` (nothing for KALVEN output).
// 0, or 1 after a message.
int build_output_diagram(const Neuron& neuron, const LormaLists& lists, const Diagram& settings,
                         std::unique_ptr<Diagram>& chain);

// No layout exists for fig drawings of the digitized data: leaves the chain empty.
int build_input_diagram(const Neuron& neuron, const Diagram& settings,
                        std::unique_ptr<Diagram>& chain);

// No fig writer exists: plots nothing.
int plot_diagram(const Diagram* chain);

}  // namespace arborix
