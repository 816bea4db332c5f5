// The header comment and summary that open every model file, and the model file's entry.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "morph/neuron.h"
#include "translate/results.h"

namespace arborix {

// The 64-dash line of every section comment.
inline constexpr std::string_view kDashRule =
    "----------------------------------------------------------------";

// Writes the whole model file in the output syntax; 0, or 16 after a failed write.
int write_model(std::FILE* out, Neuron& neuron, const LormaLists& lists, const Neurites& neurites);

// Removes every "*/" from the description first, so it cannot end the comment early; the
// summary leaves it out of the input name and the label as well.
int write_header_comment(std::FILE* out, Neuron& neuron);
int write_summary(std::FILE* out, const Neuron& neuron);

// Removes "*/" until none is left, also where a removal brings '*' and '/' together.
void remove_comment_ends(std::string& text);

}  // namespace arborix
