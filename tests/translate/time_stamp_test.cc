#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "translate/translate.h"

namespace arborix {
namespace {

std::string stamp_with(const char* epoch) {
  if (epoch == nullptr) {
    unsetenv("SOURCE_DATE_EPOCH");
  } else {
    setenv("SOURCE_DATE_EPOCH", epoch, 1);
  }
  return translation_time_stamp();
}

// The stamp without the variable, taken twice around `fn` until no second ends in between.
template <class Fn>
void expect_current_time(Fn&& fn) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string before = stamp_with(nullptr);
    const std::string stamp = fn();
    if (stamp_with(nullptr) == before) {
      EXPECT_EQ(stamp, before);
      return;
    }
  }
  ADD_FAILURE() << "the clock would not hold still";
}

TEST(TimeStamp, SourceDateEpochNamesTheInstantInUtc) {
  EXPECT_EQ(stamp_with("0"), "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(stamp_with("-30610224000"), "Wed Jan  1 00:00:00 1000\n");
  EXPECT_EQ(stamp_with("253402300799"), "Fri Dec 31 23:59:59 9999\n");
  unsetenv("SOURCE_DATE_EPOCH");
}

// A value that is no number, overflows, or lies beyond the years the form holds would give
// a stamp of the wrong length or none at all: the current time stands instead.
TEST(TimeStamp, UnusableSourceDateEpochGivesTheCurrentTime) {
  for (const char* epoch :
       {"", "12abc", "99999999999999999999", "253402300800", "-30610224001", "-99999999999999"}) {
    SCOPED_TRACE(epoch);
    expect_current_time([&] { return stamp_with(epoch); });
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
}  // namespace arborix
