/*
 * Recognizes, from the comment text alone, an SWC file converted from an ASC tracing.
 */
#include "morph/swc_provenance.h"

#include <string>

#include "util/vocabulary.h"

namespace arborix {

bool written_from_asc(std::string_view description) {
  const std::string suffix = " (" + std::string(name_of(InputSyntax::asc).title) + ")";
  while (!description.empty()) {
    const std::size_t end = description.find('\n');
    const std::string_view line = description.substr(0, end);
    if (line.starts_with(kSwcProvenance) && line.ends_with(suffix)) return true;
    // A last line without a line break is still tested before the empty rest ends the loop.
    description = end == std::string_view::npos ? std::string_view() : description.substr(end + 1);
  }
  return false;
}

}  // namespace arborix
