// What a read NeuroML document says of its segments and groups, as NeuroML reckons it: a
// segment without a proximal point starts at its parent's distal one, and a group holds its
// own members and those of the groups it includes.
#pragma once

#include <set>
#include <string_view>

#include "model_check/neuroml_check.h"

namespace model_check {

// The first group of that id, or null.
const NmlGroup* group_of(const NmlDocument& doc, std::string_view id);

// From the proximal point, or the parent's distal one, to the distal point; 0 without a distal
// point, and from the origin without a start.
double length_of(const NmlDocument& doc, const NmlSegment& s);

// The segments of a group and of those it includes, each once (none for an unknown group).
std::set<long> members_of(const NmlDocument& doc, std::string_view id);

// The length of those segments.
double group_length(const NmlDocument& doc, std::string_view id);

}  // namespace model_check
