#include "translate/translate.h"

#include <cmath>

#include "translate/branches.h"
#include "translate/kalven_division.h"
#include "translate/lorma_division.h"

namespace arborix {

Model translate(const Morphology& m, const Options& options, std::string time_stamp,
                WarningSink& warnings) {
  Model model;
  double length = 0.0;
  double area = 0.0;
  int count = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const TreeTotals totals = tree_totals(root.child);
    length += totals.length;
    area += totals.area;
    ++count;
  });
  if (!std::isfinite(length) || !std::isfinite(area)) {
    // Finite coordinates can still be too far apart to measure.
    throw RunError{1, m.input_name + ": the neurites are too large to measure\n"};
  }
  model.total_length = length;
  model.total_area = area;
  model.n_neurites = count;
  const double mean = model.total_length / options.n_requested;
  model.max_seg_length = options.max_seg_length;
  if (model.max_seg_length <= 0 || mean < model.max_seg_length) model.max_seg_length = mean;
  model.time_stamp = std::move(time_stamp);
  const SegmentBound bound{model.max_seg_length, options.max_seg_diam_factor};
  // An SWC file holds the points themselves: nothing to divide.
  if (is_lorma_family(options.output_syntax)) {
    translate_lorma(m, options.accuracy, bound, model);
  } else if (options.output_syntax == OutputSyntax::kalven) {
    // Only a drawing shaded by sections asks where each point lies.
    translate_kalven(m, bound, options.picture_sections, model, warnings);
  }
  return model;
}

}  // namespace arborix
