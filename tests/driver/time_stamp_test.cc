#include "driver/time_stamp.h"

#include <gtest/gtest.h>

#include <string>

namespace arborix {
namespace {

constexpr std::time_t kNow = 86400 + 3600 + 61;  // Fri Jan  2 01:01:01 1970 UTC

std::string now_in_local_time() {
  return format_time_stamp(nullptr, kNow);
}

TEST(TimeStamp, SourceDateEpochNamesTheInstantInUtc) {
  EXPECT_EQ(format_time_stamp("0", kNow), "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(format_time_stamp("-30610224000", kNow), "Wed Jan  1 00:00:00 1000\n");
  EXPECT_EQ(format_time_stamp("253402300799", kNow), "Fri Dec 31 23:59:59 9999\n");
}

// A value that is no number, overflows, or lies beyond the years the form holds would give
// a stamp of the wrong length or none at all: the current time stands instead.
TEST(TimeStamp, UnusableSourceDateEpochGivesTheCurrentTime) {
  EXPECT_EQ(now_in_local_time().size(), 25u);
  for (const char* epoch :
       {"", "12abc", "99999999999999999999", "253402300800", "-30610224001", "-99999999999999"}) {
    SCOPED_TRACE(epoch);
    EXPECT_EQ(format_time_stamp(epoch, kNow), now_in_local_time());
  }
}

}  // namespace
}  // namespace arborix
