#include "translate/kalven_division.h"

#include <string>
#include <vector>

#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// A translation branch still to be divided, and the section its start location lies on.
struct PendingBranch {
  const TreePoint* start;
  int parent;
};

// A branch of no length makes no section: its points share their start location's place.
void mark_without_section(Model& model, const TreePoint* start, const TreePoint* end) {
  const SectionPlace location = model.section_place(*start->parent);
  for (const TreePoint* p = start;; p = p->child) {
    model.section_places[p->index] = location;
    if (p == end) return;
  }
}

// Appends the section from start to end (length q) and returns its index.
int make_section(const SegmentBound& bound, const TreePoint* start, const TreePoint* end,
                 int parent, double q, int neurite_index, Model& model, int& counter) {
  Neurite& neurite = model.neurites[static_cast<std::size_t>(neurite_index)];
  Section& section = append_or_end(neurite.sections, Section{}, "section list");
  const int index = static_cast<int>(neurite.sections.size()) - 1;
  section.nseg = interval_count(q, branch_limit(bound, start, end), counter);
  section.length = q;
  if (parent < 0 && index > 0) {
    // The neurite began with a branch of no length, so section 0 starts at the soma
    // attachment: the other branches from that point join it there.
    section.parent = 0;
    section.parent_x = 0.0;
  } else {
    section.parent = parent;
    section.parent_x = model.section_place(*start->parent).x;
  }
  section.first = start;
  section.last = end;
  section.n_points = 1;  // the start location
  counter += section.nseg;
  double r = 0.0;
  for (const TreePoint* p = start;; p = p->child) {
    r += p->length;
    model.section_places[p->index] = {neurite_index, index, r / q};
    ++section.n_points;
    if (p == end) break;
  }
  return index;
}

}  // namespace

void divide_kalven_branch(const SegmentBound& bound, const TreePoint* start, int parent,
                          int neurite, Model& model, int& counter) {
  std::vector<PendingBranch> pending{{start, parent}};
  while (!pending.empty()) {
    const PendingBranch branch = pending.back();
    pending.pop_back();
    const BranchExtent extent = measure_branch(Accuracy::branch_points, branch.start);
    const TreePoint* end = extent.end;
    const double q = extent.length;
    int next_parent = branch.parent;
    if (q == 0) {
      mark_without_section(model, branch.start, end);
    } else {
      next_parent =
          make_section(bound, branch.start, end, branch.parent, q, neurite, model, counter);
    }
    // Last in, first out: the side branch is divided before the child line.
    if (end->child != nullptr) pending.push_back({end->child, next_parent});
    if (end->branch != nullptr) pending.push_back({end->branch, next_parent});
  }
}

void translate_kalven(const Morphology& m, const SegmentBound& bound, Model& model,
                      WarningSink& warnings) {
  int counter = 1;
  const auto count = static_cast<std::size_t>(model.n_neurites);
  if (try_grow(model.neurites, "neurite list", [&] { model.neurites.resize(count); }) != 0 ||
      try_grow(model.section_places, "section places",
               [&] { model.section_places.resize(m.tree_store.size()); }) != 0) {
    end_run(1);
  }
  const bool typed = is_typed(m.input_syntax);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view stem = typed ? name_of(m.neurite_type(i)) : "dendrite";
    if (strsave(model.neurites[i].name, stem) != 0 || stradd(model.neurites[i].name, "_") != 0 ||
        stradd(model.neurites[i].name, std::to_string(i + 1)) != 0) {
      end_run(1);
    }
  }
  int number = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const int neurite = number++;
    divide_kalven_branch(bound, root.child, -1, neurite, model, counter);
    if (model.neurites[static_cast<std::size_t>(neurite)].sections.empty()) {
      warnings.warn(WarningKind::program,
                    format_message("arborix: WARNING: neurite %d has zero length and is not "
                                   "written\n",
                                   number));
    }
  });
  model.n_segments = counter;
}

}  // namespace arborix
