// The first comment line of an SWC file that arborix writes names the cell it was converted
// from and that cell's syntax, so that a reader can tell an SWC file that holds an ASC
// tracing's points and read its branches as the tracing's.
#pragma once

#include <string_view>

namespace arborix {

// Followed by the input's name and its syntax title in parentheses.
inline constexpr std::string_view kSwcProvenance = "# converted by arborix from ";

// True when one of the comment lines (each ending "\n") is the provenance line of a file
// written from an ASC tracing.
bool written_from_asc(std::string_view description);

}  // namespace arborix
