// Segments by the d_lambda rule: a section gets the odd number of segments that keeps each
// near a given fraction of the length constant at a given frequency, from its 3-D points as
// the model file writes them, so that the simulator applying the rule to the loaded cell
// finds the same count.
#pragma once

#include "translate/model.h"
#include "util/vocabulary.h"

namespace arborix {

struct DLambdaRule {
  double fraction = 0.1;     // of the length constant
  double frequency = 100.0;  // Hz
  double ra = 75.0;          // ohm cm
  double cm = 1.0;           // uF/cm2
};

// Measures a section's points, given in order, as written.
class DLambdaSum {
 public:
  void add(Point3 at, double diam);
  WrittenMeasure measure() const { return {length_, sum_}; }

 private:
  bool started_{};
  Point3 last_;
  double last_diam_{};
  double given_diam_{};  // the last diameter given, and diam_ as written
  double diam_{};
  double root_of_ = -1.0;  // the last sum of two diameters, and root_ its square root
  double root_{};
  double length_{};
  double sum_{};
};

// The rule's count for the section: 2 floor((L / (F lambda_f) + 0.9) / 2) + 1, 1 for a
// section of no length, and infinite for a piece of no diameter: the caller caps it.
double d_lambda_count(const DLambdaRule& rule, const WrittenMeasure& measure);

}  // namespace arborix
