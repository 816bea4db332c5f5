/*
 * Flattens a group's includes into a set of ids and sums those segments' lengths, taking each id
 * as an index into doc.segments, so results hold only when segments are numbered from 0 in order.
 */
#include "model_check/neuroml_queries.h"

#include <cmath>
#include <string>

namespace model_check {
namespace {

// Includes nest a few deep as written; the bound ends a loop of includes.
constexpr int kMostNesting = 8;

void gather(const NmlDocument& doc, std::string_view id, int depth, std::set<long>& found) {
  const NmlGroup* g = group_of(doc, id);
  // The named group is depth 0, so includes are followed down to depth 8 and deeper ones are
  // silently left out.
  if (g == nullptr || depth > kMostNesting) return;
  found.insert(g->members.begin(), g->members.end());
  for (const std::string& included : g->includes) gather(doc, included, depth + 1, found);
}

}  // namespace

// The result points into doc.groups and lasts only while that vector is unchanged.
const NmlGroup* group_of(const NmlDocument& doc, std::string_view id) {
  for (const NmlGroup& g : doc.groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

double length_of(const NmlDocument& doc, const NmlSegment& s) {
  if (!s.distal) return 0;
  NmlPoint a;
  if (s.proximal) {
    a = *s.proximal;
  } else if (s.parent && *s.parent >= 0 && *s.parent < s.id &&
             *s.parent < static_cast<long>(doc.segments.size()) &&
             doc.segments[static_cast<std::size_t>(*s.parent)].distal) {
    a = *doc.segments[static_cast<std::size_t>(*s.parent)].distal;
  }
  return std::hypot(s.distal->x - a.x, s.distal->y - a.y, s.distal->z - a.z);
}

std::set<long> members_of(const NmlDocument& doc, std::string_view id) {
  std::set<long> found;
  gather(doc, id, 0, found);
  return found;
}

double group_length(const NmlDocument& doc, std::string_view id) {
  double sum = 0;
  // A member id with no segment, negative ones included, makes at() throw std::out_of_range.
  for (const long member : members_of(doc, id))
    sum += length_of(doc, doc.segments.at(static_cast<std::size_t>(member)));
  return sum;
}

}  // namespace model_check
