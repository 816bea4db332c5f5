#include "translate/d_lambda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "translate/kalven_division.h"

namespace arborix {
namespace {

struct Piece {
  Point3 at;
  double diam;
};

int nseg(const std::vector<Piece>& points, const DLambdaRule& rule = {}) {
  DLambdaSum sum;
  for (const Piece& p : points) sum.add(p.at, p.diam);
  return static_cast<int>(d_lambda_count(rule, sum.measure()));
}

// By hand: a cylinder of diameter 2 um has lambda_100 = 1e5 sqrt(2 / (4 pi 100 75 1)) um =
// 460.66 um, so 100 um are 2.1708 tenths of it: 2 floor(3.0708 / 2) + 1 = 3 segments.
TEST(DLambda, CountsOfCylindersByHand) {
  struct Case {
    double length;
    double diam;
    DLambdaRule rule;
    int nseg;
  };
  const Case cases[] = {
      {100, 2, {}, 3},
      {10, 2, {}, 1},
      {1000, 2, {}, 23},  // 21.708 + 0.9 = 22.608
      // lambda_f scales with 1 / sqrt(f Ra cm): four times each shortens it to an eighth.
      {100, 2, {0.1, 400, 300, 4}, 2 * static_cast<int>(std::floor((8 * 2.1708 + 0.9) / 2)) + 1},
      {100, 2, {0.5, 100, 75, 1}, 1},  // 0.434 + 0.9 = 1.334
      {0, 2, {}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nseg({{{0, 0, 0}, c.diam}, {{c.length, 0, 0}, c.diam}}, c.rule), c.nseg)
        << c.length << " um at F " << c.rule.fraction;
  }
}

// Pieces add up as the simulator sums them: each over the square root of its two diameters,
// negative (spine) diameters taken positive, and points that coincide adding nothing.
TEST(DLambda, PiecesOfTheSectionAddUp) {
  const int whole = nseg({{{0, 0, 0}, 2}, {{1000, 0, 0}, 2}});
  EXPECT_EQ(nseg({{{0, 0, 0}, 2},
                  {{400, 0, 0}, -2},
                  {{400, 0, 0}, 0},
                  {{400, 0, 0}, 2},
                  {{700, 0, 0}, 2},
                  {{1000, 0, 0}, 2}}),
            whole);
  // A tapering section: the first half at diameter 8 is half as long in length constants.
  EXPECT_EQ(nseg({{{0, 0, 0}, 8}, {{500, 0, 0}, 8}, {{500, 0, 0}, 2}, {{1000, 0, 0}, 2}}),
            2 * static_cast<int>(std::floor((10.854 / 2 + 10.854 + 0.9) / 2)) + 1);
}

// The points count as the model file writes them, to five digits: two sections that differ
// only beyond them get the same count.
TEST(DLambda, PointsCountAsWritten) {
  DLambdaSum a;
  DLambdaSum b;
  a.add({0, 0, 0}, 2);
  a.add({123.454, 0, 0}, 2);
  b.add({0, 0, 0}, 2.000001);
  b.add({123.4549, 0, 0}, 2);
  EXPECT_EQ(a.measure().lambda_sum, b.measure().lambda_sum);
  EXPECT_EQ(a.measure().length, 123.45);
}

// The conversion caps such counts.
TEST(DLambda, ASectionOfNoDiameterNeedsMoreThanASectionMayHave) {
  DLambdaSum sum;
  sum.add({0, 0, 0}, 0);
  sum.add({10, 0, 0}, 0);
  EXPECT_GT(d_lambda_count({}, sum.measure()), kMaxSectionSegments);
  DLambdaSum thin;
  thin.add({0, 0, 0}, 1e-12);
  thin.add({1000, 0, 0}, 1e-12);
  EXPECT_GT(d_lambda_count({0.001, 1e6, 1e6, 1e3}, thin.measure()), kMaxSectionSegments);
}

// A whole conversion: every section and the soma by the rule, the soma's count in the totals,
// and a section of no diameter named in its warning.
TEST(DLambda, ConversionCountsEverySectionAndTheSoma) {
  Options options;
  options.quiet = true;
  options.d_lambda = 0.01;
  const std::string cell =
      "1 1 0 0 0 10 -1\n"
      "2 1 0 -100 0 10 1\n"
      "3 3 0 10 0 1 1\n"
      "4 3 0 510 0 1 3\n"
      "5 3 0 -110 0 0 2\n"
      "6 3 0 -210 0 0 5\n";
  const testing::Converted c = testing::convert(cell, options, "cell.swc");
  ASSERT_EQ(c.loaded.status, 0) << c.loaded.errors;
  // Soma: 100 um at diameter 20 (lambda 1456.7 um), 6.865 hundredths: 7 segments.
  EXPECT_EQ(c.model.soma_nseg, 7);
  ASSERT_EQ(c.model.neurites.size(), 2u);
  // 500 um at diameter 2: 108.54 hundredths of 460.66 um.
  EXPECT_EQ(c.model.neurites[0].sections.at(0).nseg, 109);
  EXPECT_EQ(c.model.neurites[1].sections.at(0).nseg, kMaxSectionSegments);
  EXPECT_EQ(c.model.n_segments, 7 + 109 + kMaxSectionSegments);
  EXPECT_EQ(c.warnings,
            "arborix: WARNING: cell.swc: the d_lambda rule gives section dendrite_2[0] more than "
            "32767 segments; it gets 32767\n");
}

}  // namespace
}  // namespace arborix
