#include "morph/stand_in_soma.h"

#include <gtest/gtest.h>

#include <vector>

namespace arborix {
namespace {

TEST(StandInSomaTest, CentredOnTheDiamPointsAndAsWideAsTheWidest) {
  const std::vector<DiamPoint> starts{
      {{0, 0, 0}, 2.0}, {{10, 4, -2}, 3.0}, {{-4, 2, 2}, -1.0}};  // a spine start counts by size
  const StandInSoma soma = stand_in_soma(starts);
  EXPECT_DOUBLE_EQ(soma.centre.x, 2.0);
  EXPECT_DOUBLE_EQ(soma.centre.y, 2.0);
  EXPECT_DOUBLE_EQ(soma.centre.z, 0.0);
  EXPECT_DOUBLE_EQ(soma.diam, 3.0);
  EXPECT_DOUBLE_EQ(soma.first.x, 0.5);
  EXPECT_DOUBLE_EQ(soma.last.x, 3.5);
  EXPECT_DOUBLE_EQ(distance(soma.first, soma.last), soma.diam);  // as long as it is wide
}

TEST(StandInSomaTest, NeuritesOfZeroDiameterGetASomaOneMicrometreWide) {
  const std::vector<DiamPoint> starts{{{5, 5, 5}, 0.0}};
  const StandInSoma soma = stand_in_soma(starts);
  EXPECT_DOUBLE_EQ(soma.diam, 1.0);
  EXPECT_DOUBLE_EQ(soma.first.x, 4.5);
  EXPECT_DOUBLE_EQ(soma.last.z, 5.0);
}

// Coordinates near the largest number: the mean is still finite.
TEST(StandInSomaTest, StartsFarOutGiveAFiniteCentre) {
  const std::vector<DiamPoint> starts{{{1.5e308, -1.5e308, 0}, 2.0}, {{1.7e308, -1.7e308, 0}, 2.0}};
  const StandInSoma soma = stand_in_soma(starts);
  EXPECT_DOUBLE_EQ(soma.centre.x, 1.6e308);
  EXPECT_DOUBLE_EQ(soma.centre.y, -1.6e308);
}

}  // namespace
}  // namespace arborix
