// The time stamp of the model header, which the driver takes from the environment and the
// clock and hands to the translation.
#pragma once

#include <ctime>
#include <string>

namespace arborix {

// The 24-character calendar form and a newline: the instant `source_date_epoch` names
// (decimal seconds, UTC) when it is set to a number within the years 1000 to 9999, else
// `now` in local time.
std::string format_time_stamp(const char* source_date_epoch, std::time_t now);

// From SOURCE_DATE_EPOCH and the clock.
std::string time_stamp_now();

}  // namespace arborix
