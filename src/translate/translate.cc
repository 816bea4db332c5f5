#include "translate/translate.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "translate/branches.h"
#include "translate/kalven_division.h"
#include "translate/lorma_division.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// The instant that SOURCE_DATE_EPOCH names, in UTC, if it holds a decimal number of seconds
// within the four-digit years that the 24-character form has room for.
bool epoch_from_environment(std::tm& parts) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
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

std::string translation_time_stamp() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  if (!epoch_from_environment(parts)) {
    const std::time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &parts);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[parts.tm_wday % 7],
                kMonths[parts.tm_mon % 12], parts.tm_mday, parts.tm_hour, parts.tm_min,
                parts.tm_sec, 1900 + parts.tm_year);
  return text;
}

int translate(Neuron& neuron, LormaLists& lists, Neurites& neurites) {
  double length = 0.0;
  double area = 0.0;
  int count = 0;
  for_each_primary_neurite(neuron, [&](TreePoint& root) {
    length += tree_length(root.child);
    area += tree_area(root.child);
    ++count;
  });
  if (!std::isfinite(length) || !std::isfinite(area)) {
    // Finite coordinates can still be too far apart to measure.
    std::fprintf(stderr, "%s: the neurites are too large to measure\n", neuron.input_name.c_str());
    end_run(1);
  }
  neuron.total_length = length;
  neuron.total_area = area;
  neuron.n_neurites = count;
  const double mean = neuron.total_length / neuron.n_requested;
  if (neuron.max_seg_length <= 0 || mean < neuron.max_seg_length) neuron.max_seg_length = mean;
  if (strsave(neuron.time_stamp, translation_time_stamp()) != 0) end_run(1);
  if (is_lorma_family(neuron.output_syntax)) return translate_lorma(neuron, lists);
  return translate_kalven(neuron, neurites);
}

}  // namespace arborix
