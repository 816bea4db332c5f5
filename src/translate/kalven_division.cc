#include "translate/kalven_division.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "translate/branches.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// A translation branch still to be divided, and the section its start location lies on.
struct PendingBranch {
  TreePoint* start;
  int parent;
};

// A branch of no length makes no section: its points share their start location's place.
void mark_without_section(TreePoint* start, const TreePoint* end) {
  const TreePoint& location = *start->parent;
  for (TreePoint* p = start;; p = p->child) {
    p->section_name = location.section_name;
    p->section_x = location.section_x;
    if (p == end) return;
  }
}

// Appends the section from start to end (length q) and returns its index.
int make_section(const Neuron& neuron, TreePoint* start, TreePoint* end, int parent, double q,
                 Neurite& neurite, int& counter) {
  Section& section = append_or_end(neurite.sections, Section{}, "section list");
  const int index = static_cast<int>(neurite.sections.size()) - 1;
  section.nseg = interval_count(q, branch_limit(neuron, start, end), counter);
  section.length = q;
  if (parent < 0 && index > 0) {
    // The neurite began with a branch of no length, so section 0 starts at the soma
    // attachment: the other branches from that point join it there.
    section.parent = 0;
    section.parent_x = 0.0;
  } else {
    section.parent = parent;
    section.parent_x = start->parent->section_x;
  }
  collect_xyzd(section, start, end);
  counter += section.nseg;
  double r = 0.0;
  for (TreePoint* p = start;; p = p->child) {
    r += p->length;
    p->section_name = &neurite.name;
    p->section_x = r / q;
    if (p == end) break;
  }
  return index;
}

}  // namespace

void collect_xyzd(Section& section, const TreePoint* start, const TreePoint* end) {
  std::size_t count = 2;  // the start location and the end point
  for (const TreePoint* p = start; p != end; p = p->child) ++count;
  if (try_grow(section.xyzd, "xyzd list", [&] { section.xyzd.reserve(count); }) != 0) end_run(1);
  const TreePoint& location = *start->parent;
  append_or_end(section.xyzd, XyzdPoint{location.x, location.y, location.z, location.diam, 0},
                "xyzd list");
  for (const TreePoint* p = start;; p = p->child) {
    append_or_end(section.xyzd, XyzdPoint{p->x, p->y, p->z, p->diam, p->point_type == "SB"},
                  "xyzd list");
    if (p == end) return;
  }
}

void divide_kalven_branch(const Neuron& neuron, TreePoint* start, int parent, Neurite& neurite,
                          int& counter) {
  std::vector<PendingBranch> pending{{start, parent}};
  while (!pending.empty()) {
    const PendingBranch branch = pending.back();
    pending.pop_back();
    TreePoint* end = find_branch_end(kBetweenBranchPoints, branch.start);
    const double q = branch_length(branch.start, end);
    int next_parent = branch.parent;
    if (q == 0) {
      mark_without_section(branch.start, end);
    } else {
      next_parent = make_section(neuron, branch.start, end, branch.parent, q, neurite, counter);
    }
    // Last in, first out: the side branch is divided before the child line.
    if (end->child != nullptr) pending.push_back({end->child, next_parent});
    if (end->branch != nullptr) pending.push_back({end->branch, next_parent});
  }
}

int translate_kalven(Neuron& neuron, Neurites& neurites) {
  int counter = 1;
  const auto count = static_cast<std::size_t>(neuron.n_neurites);
  if (try_grow(neurites, "neurite list", [&] { neurites.resize(count); }) != 0) end_run(1);
  // The points refer to these names, so all of them exist before any section is made.
  for (std::size_t i = 0; i < count; ++i) {
    if (strsave(neurites[i].name, "dendrite_") != 0 ||
        stradd(neurites[i].name, std::to_string(i + 1)) != 0) {
      end_run(1);
    }
  }
  int number = 0;
  for_each_primary_neurite(neuron, [&](TreePoint& root) {
    Neurite& neurite = neurites[static_cast<std::size_t>(number++)];
    divide_kalven_branch(neuron, root.child, -1, neurite, counter);
    if (neurite.sections.empty()) {
      std::fprintf(stderr, "arborix: WARNING: neurite %d has zero length and is not written\n",
                   number);
    }
  });
  neuron.n_segments = counter;
  return counter;
}

}  // namespace arborix
