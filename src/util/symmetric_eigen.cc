#include "util/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace arborix {
namespace {

constexpr int kMaxSweeps = 50;  // far more than the few that a 3x3 matrix takes
constexpr std::array<std::pair<std::size_t, std::size_t>, 3> kPairs{{{0, 1}, {0, 2}, {1, 2}}};

double off_diagonal(const Matrix3& a) {
  return std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
}

// One rotation in the (p, q) plane that makes a[p][q] zero, applied to a and to the
// columns of v.
void rotate(Matrix3& a, Matrix3& v, std::size_t P, std::size_t Q) {
  const double apq = a[P][Q];
  const double theta = (a[Q][Q] - a[P][P]) / (2.0 * apq);
  // The smaller root of t² + 2θt − 1 = 0; for a huge θ its square would overflow.
  const double t =
      std::fabs(theta) > 1e150
          ? 1.0 / (2.0 * theta)
          : std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
  const double c = 1.0 / std::sqrt(t * t + 1.0);
  const double s = t * c;
  a[P][P] -= t * apq;
  a[Q][Q] += t * apq;
  a[P][Q] = a[Q][P] = 0.0;
  const std::size_t r = 3 - P - Q;  // the third index
  const double arp = a[r][P];
  const double arq = a[r][Q];
  a[r][P] = a[P][r] = c * arp - s * arq;
  a[r][Q] = a[Q][r] = s * arp + c * arq;
  for (std::size_t k = 0; k < 3; ++k) {
    const double vkp = v[k][P];
    const double vkq = v[k][Q];
    v[k][P] = c * vkp - s * vkq;
    v[k][Q] = s * vkp + c * vkq;
  }
}

}  // namespace

SymmetricEigen symmetric_eigen(const Matrix3& s) {
  Matrix3 a{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = i; j < 3; ++j) a[i][j] = a[j][i] = s[i][j];
  }
  Matrix3 v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int sweep = 0; sweep < kMaxSweeps && off_diagonal(a) != 0.0; ++sweep) {
    for (const auto& [P, Q] : kPairs) {
      const double g = 100.0 * std::fabs(a[P][Q]);
      // After a few sweeps an entry too small to change either diagonal entry is rounding.
      if (sweep > 3 && std::fabs(a[P][P]) + g == std::fabs(a[P][P]) &&
          std::fabs(a[Q][Q]) + g == std::fabs(a[Q][Q])) {
        a[P][Q] = a[Q][P] = 0.0;
      } else if (a[P][Q] != 0.0) {
        rotate(a, v, P, Q);
      }
    }
  }
  std::array<std::size_t, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t i, std::size_t j) { return a[i][i] > a[j][j]; });
  SymmetricEigen e;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t i = order[k];
    e.values[k] = a[i][i];
    e.vectors[k] = {v[0][i], v[1][i], v[2][i]};
  }
  return e;
}

}  // namespace arborix
