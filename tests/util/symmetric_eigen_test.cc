/*
 * Tests symmetric_eigen on 3×3 matrices with known eigenvalues, on a scatter matrix stretched
 * along one axis and on random matrices of many scales. Each result goes through
 * expect_decomposition, which checks the defining equations rather than stored vectors, because an
 * eigenvector is fixed only up to its sign, and less than that when a value repeats.
 */
#include "util/symmetric_eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace arborix {
namespace {

double component(Point3 v, std::size_t i) {
  return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The largest magnitude among the entries, which gives the tolerance its scale; 0 for the zero
// matrix.
double largest_entry(const Matrix3& s) {
  double largest = 0;
  for (const auto& row : s) {
    for (const double v : row) largest = std::max(largest, std::fabs(v));
  }
  return largest;
}

// S v = λ v for each pair, the vectors orthonormal and the values descending, all to the
// rounding of the entries.
void expect_decomposition(const Matrix3& s, const SymmetricEigen& e, const std::string& name) {
  // Relative to the entries: a largest entry of 1e20 allows an error of 1e7, one of 1e-20 only
  // 1e-33. The floor keeps the tolerance above 0 for the zero matrix.
  const double tolerance = 1e-13 * std::max(largest_entry(s), 1e-300);
  for (std::size_t k = 0; k < 3; ++k) {
    const Point3 v = e.vectors[k];
    for (std::size_t i = 0; i < 3; ++i) {
      const double sv = s[i][0] * v.x + s[i][1] * v.y + s[i][2] * v.z;
      EXPECT_NEAR(sv, e.values[k] * component(v, i), tolerance) << name << ": vector " << k;
    }
    for (std::size_t j = 0; j < 3; ++j) {
      const Point3 w = e.vectors[j];
      // j == k checks the unit length, the other pairs the right angles. The bound needs no
      // scaling, as the vectors have length 1 whatever the matrix.
      EXPECT_NEAR(v.x * w.x + v.y * w.y + v.z * w.z, j == k ? 1.0 : 0.0, 1e-14) << name;
    }
  }
  EXPECT_GE(e.values[0], e.values[1]) << name;
  EXPECT_GE(e.values[1], e.values[2]) << name;
}

TEST(SymmetricEigen, ValuesAndVectorsOfKnownMatrices) {
  struct Case {
    const char* name;
    Matrix3 s;
    std::array<double, 3> values;
  };
  const std::vector<Case> cases{
      {"diagonal, unsorted", {{{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}}, {3, 2, 1}},
      {"zero", {}, {0, 0, 0}},
      {"one pair coupled", {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}}, {5, 3, 1}},
      {"a double value", {{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}}, {4, 1, 1}},
      {"negative values", {{{-4, 0, 0}, {0, -1, 0}, {0, 0, -9}}}, {-1, -4, -9}},
      // diag(6, 2, 1) turned by the rotation (1, 2, 2; 2, 1, -2; 2, -2, 1) / 3
      {"turned",
       {{{2, 4.0 / 3, 2.0 / 3}, {4.0 / 3, 10.0 / 3, 2}, {2.0 / 3, 2, 11.0 / 3}}},
       {6, 2, 1}},
      {"flat scatter, tiny third value",
       {{{1e6, 3e5, 1e-9}, {3e5, 2e5, 2e-9}, {1e-9, 2e-9, 1e-12}}},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SymmetricEigen e = symmetric_eigen(c.s);
    expect_decomposition(c.s, e, c.name);
    if (std::string(c.name).starts_with("flat")) continue;  // its values are checked above
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(e.values[k], c.values[k], 1e-14) << c.name;
  }
  // Index 5 is the "turned" case, so a case added before it shifts this index. Its value 6 belongs
  // to the axis (1, 2, 2)/3, and the absolute value allows either sign.
  const SymmetricEigen turned = symmetric_eigen(cases[5].s);
  const Point3 a = turned.vectors[0];
  EXPECT_NEAR(std::fabs(a.x + 2 * a.y + 2 * a.z) / 3, 1.0, 1e-15);
}

TEST(SymmetricEigen, TheLargestValueOfAnElongatedMatrixHasItsAxis) {
  // Points spread along (1, 2, 2)/3 give that axis, up to its sign.
  const Point3 axis{1.0 / 3, 2.0 / 3, 2.0 / 3};
  Matrix3 s{};
  for (int k = -5; k <= 5; ++k) {
    // The small offsets keep the points off a perfect line. % keeps the sign of k, so the points
    // for k and -k are opposite, their mean is 0 and the sum needs no centring.
    const std::array<double, 3> d{k * axis.x + 0.01 * (k % 2), k * axis.y,
                                  k * axis.z - 0.02 * (k % 3)};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) s[i][j] += d[i] * d[j];
    }
  }
  const SymmetricEigen e = symmetric_eigen(s);
  expect_decomposition(s, e, "elongated");
  const Point3 a = e.vectors[0];
  // An angle t lowers the cosine by about t²/2, so 1e-4 allows a tilt of about 0.014 radians from
  // the offsets.
  EXPECT_NEAR(std::fabs(a.x * axis.x + a.y * axis.y + a.z * axis.z), 1.0, 1e-4);
}

TEST(SymmetricEigen, RandomMatricesOfEveryScale) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  for (int i = 0; i < 500; ++i) {
    // The scales run from 1e-20 to 1e20 and repeat every 41 matrices.
    const double scale = std::pow(10.0, (i % 41) - 20);
    Matrix3 s{};
    for (std::size_t r = 0; r < 3; ++r) {
      // Only the upper triangle is drawn and then mirrored, so the matrix is symmetric to the last
      // bit.
      for (std::size_t c = r; c < 3; ++c) s[r][c] = s[c][r] = scale * entry(random);
    }
    expect_decomposition(s, symmetric_eigen(s), "random " + std::to_string(i));
  }
}

}  // namespace
}  // namespace arborix
