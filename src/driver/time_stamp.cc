#include "driver/time_stamp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace arborix {
namespace {

// The instant that the text names, in UTC, if it holds a decimal number of seconds within
// the four-digit years that the 24-character form has room for.
bool epoch_from_text(const char* text, std::tm& parts) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno == ERANGE) return false;
  const auto seconds = static_cast<std::time_t>(value);
  return gmtime_r(&seconds, &parts) != nullptr && parts.tm_year >= 1000 - 1900 &&
         parts.tm_year <= 9999 - 1900;
}

}  // namespace

std::string format_time_stamp(const char* source_date_epoch, std::time_t now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  if (!epoch_from_text(source_date_epoch, parts)) localtime_r(&now, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[parts.tm_wday % 7],
                kMonths[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min,
                parts.tm_sec, 1900 + parts.tm_year);
  return text;
}

std::string time_stamp_now() {
  return format_time_stamp(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr));
}

}  // namespace arborix
