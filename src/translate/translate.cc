#include "translate/translate.h"

#include <cmath>

#include "translate/branches.h"
#include "translate/kalven_division.h"
#include "translate/lorma_division.h"

namespace arborix {

namespace {

TreeTotals neurite_totals(const Morphology& m, Model& model) {
  TreeTotals sum;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const TreeTotals totals = tree_totals(root.child);
    sum.length += totals.length;
    sum.area += totals.area;
    ++model.n_neurites;
  });
  return sum;
}

}  // namespace

Model translate(const Morphology& m, const Options& options, std::string time_stamp,
                WarningSink& warnings) {
  Model model;
  const bool kalven = is_kalven_family(options.output_syntax);
  // The KALVEN division sums the totals on its own walk; only a drawing shaded by sections
  // asks where each point lies.
  const TreeTotals totals =
      kalven ? divide_kalven(m, options.picture_sections, options.d_lambda > 0, model)
             : neurite_totals(m, model);
  if (!std::isfinite(totals.length) || !std::isfinite(totals.area)) {
    // Finite coordinates can still be too far apart to measure.
    throw RunError{1, m.input_name + ": the neurites are too large to measure\n"};
  }
  model.total_length = totals.length;
  model.total_area = totals.area;
  const double mean = model.total_length / options.n_requested;
  model.max_seg_length = options.max_seg_length;
  if (model.max_seg_length <= 0 || mean < model.max_seg_length) model.max_seg_length = mean;
  model.time_stamp = std::move(time_stamp);
  const SegmentBound bound{model.max_seg_length, options.max_seg_diam_factor};
  // An SWC file holds the points themselves: nothing to divide.
  try {
    if (is_lorma_family(options.output_syntax)) {
      translate_lorma(m, options.accuracy, bound, model);
    } else if (kalven) {
      if (options.d_lambda > 0) {
        const DLambdaRule rule{options.d_lambda, options.frequency, options.ra,
                               options.cm.value_or(1.0)};
        count_kalven_segments(bound, &rule, m, model, warnings);
      } else {
        count_kalven_segments(bound, nullptr, m, model, warnings);
      }
    }
  } catch (const TooManySegments&) {
    throw RunError{
        1, m.input_name +
               format_message(": the translation needs more than %d segments\n", kMaxSegments)};
  }
  return model;
}

}  // namespace arborix
