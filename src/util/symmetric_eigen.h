// Eigenvalues and eigenvectors of a real symmetric 3x3 matrix.
#pragma once

#include <array>

#include "util/vocabulary.h"

namespace arborix {

using Matrix3 = std::array<std::array<double, 3>, 3>;  // rows

// values[k] belongs to the unit vector vectors[k]; the values in descending order (equal
// ones in no particular order), the vectors orthonormal. An eigenvector's sign is its own.
struct SymmetricEigen {
  std::array<double, 3> values{};
  std::array<Point3, 3> vectors{};
};

// By Jacobi rotations, which converge to the rounding of the entries: accurate also for the
// small and the nearly equal eigenvalues of a flat or round cloud of points. Only the upper
// triangle of `s` is read.
SymmetricEigen symmetric_eigen(const Matrix3& s);

}  // namespace arborix
