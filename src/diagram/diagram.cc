#include "diagram/diagram.h"

namespace arborix {

void preset_diagram_settings(Diagram& settings) {
  settings = Diagram{};
  settings.destinations = kToFig;
  settings.show_labels = 1;
  settings.show_diameters = 1;
  settings.segment_separation = 2;
  settings.branch_separation = 1.0;
  settings.scalebar_length = 100.0;
  settings.label_height = 1.2;
  settings.description_height = 0.02;
  settings.max_tag_size = 0.9;
  settings.tag_separation = 0.5;
  settings.connection_width = 0.4;
}

int build_output_diagram(const Neuron&, const LormaLists&, const Diagram&,
                         std::unique_ptr<Diagram>&) {
  return 0;
}

int build_input_diagram(const Neuron&, const Diagram&, std::unique_ptr<Diagram>& chain) {
  chain.reset();
  return 0;
}

int plot_diagram(const Diagram*) {
  return 0;
}

}  // namespace arborix
