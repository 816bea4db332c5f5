// The header comment and summary that open every model file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix {

// The 64-dash line of every section comment.
inline constexpr std::string_view kDashRule =
    "----------------------------------------------------------------";

// The description, the input name and the label go out as header_text gives them, so that
// none of them ends the comment, or KALVEN's reading, early. A failed write shows in the
// stream's error indicator, which the model writers report once at their end.
void write_header_comment(std::FILE* out, const Morphology& m, const Model& model,
                          const Options& options);
void write_summary(std::FILE* out, const Morphology& m, const Model& model, const Options& options);

// The text as the header comment holds it: "*/" removed until none is left, also where a
// removal brings '*' and '/' together, and each byte at which KALVEN stops reading a file
// (0x00, 0x04, 0x1A, 0xFF) written as "\xNN".
std::string header_text(std::string_view text);

}  // namespace arborix
