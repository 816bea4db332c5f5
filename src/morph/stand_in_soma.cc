#include "morph/stand_in_soma.h"

#include <algorithm>
#include <cmath>

namespace arborix {

StandInSoma stand_in_soma(std::span<const NeuriteStart> starts) {
  Point3 sum;
  double widest = 0.0;
  for (const NeuriteStart& start : starts) {
    sum.x += start.at.x;
    sum.y += start.at.y;
    sum.z += start.at.z;
    widest = std::max(widest, std::fabs(start.diam));
  }
  const double n = static_cast<double>(starts.size());
  StandInSoma soma;
  soma.centre = {sum.x / n, sum.y / n, sum.z / n};
  soma.diam = widest > 0.0 ? widest : 1.0;
  soma.first = {soma.centre.x - soma.diam / 2, soma.centre.y, soma.centre.z};
  soma.last = {soma.centre.x + soma.diam / 2, soma.centre.y, soma.centre.z};
  return soma;
}

}  // namespace arborix
