// A soma outline while it is being read: its ring, its signed area and the rule that
// decides whether the closed outline replaces the one the morphology holds.
#pragma once

#include "morph/morphology.h"

namespace arborix {

class SomaOutline {
 public:
  void start(int point_number, Point3 at);
  void add(int point_number, Point3 at);
  // Closes the polygon with its last point. An outline whose equivalent diameter exceeds
  // the morphology's soma_diam becomes its outline; any other is dropped.
  void close(Morphology& m, int point_number, Point3 at);

 private:
  void add_edge_to(double x, double y);

  OutlineRing ring_;
  double first_x_{};
  double first_y_{};
  double prev_x_{};
  double prev_y_{};
  double area_sum_{};
  int count_{};
  int first_number_{};
};

}  // namespace arborix
