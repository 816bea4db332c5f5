#include "translate/d_lambda.h"

#include <cmath>
#include <numbers>

#include "util/format.h"

namespace arborix {

// Each number as the "%8.5g" of the point lines gives it back. Diameters mostly stay the
// same from point to point, and so do their roots.
void DLambdaSum::add(Point3 at, double diam) {
  const Point3 p{as_written_g(at.x, 5), as_written_g(at.y, 5), as_written_g(at.z, 5)};
  if (!started_ || diam != given_diam_) {
    given_diam_ = diam;
    diam_ = std::fabs(as_written_g(diam, 5));
  }
  if (started_) {
    const double piece = distance(last_, p);
    length_ += piece;
    // A piece of no length adds nothing, whatever its diameters.
    if (piece > 0) {
      const double ends = last_diam_ + diam_;
      if (ends != root_of_) {
        root_of_ = ends;
        root_ = std::sqrt(ends);
      }
      sum_ += piece / root_;
    }
  }
  started_ = true;
  last_ = p;
  last_diam_ = diam_;
}

double d_lambda_count(const DLambdaRule& rule, const WrittenMeasure& measure) {
  if (!(measure.length > 0)) return 1;
  // The piece's length over the length constant at its mean diameter d:
  // lambda_f = 1e5 sqrt(d / (4 pi f Ra cm)) um with d = (d0 + d1) / 2.
  const double per_lambda = std::numbers::sqrt2 * 1e-5 *
                            std::sqrt(4 * std::numbers::pi * rule.frequency * rule.ra * rule.cm);
  return 2 * std::floor((measure.lambda_sum * per_lambda / rule.fraction + 0.9) / 2) + 1;
}

}  // namespace arborix
