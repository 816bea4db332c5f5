#include "morph/stand_in_soma.h"

#include <algorithm>
#include <cmath>

namespace arborix {

StandInSoma stand_in_soma(std::span<const DiamPoint> starts) {
  // Each share divided first: a sum of coordinates near the largest number would overflow.
  const double n = static_cast<double>(starts.size());
  Point3 mean;
  double widest = 0.0;
  for (const DiamPoint& start : starts) {
    mean.x += start.at.x / n;
    mean.y += start.at.y / n;
    mean.z += start.at.z / n;
    widest = std::max(widest, std::fabs(start.diam));
  }
  StandInSoma soma;
  soma.centre = mean;
  soma.diam = widest > 0.0 ? widest : 1.0;
  soma.first = {soma.centre.x - soma.diam / 2, soma.centre.y, soma.centre.z};
  soma.last = {soma.centre.x + soma.diam / 2, soma.centre.y, soma.centre.z};
  return soma;
}

}  // namespace arborix
