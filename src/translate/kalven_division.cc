#include "translate/kalven_division.h"

#include <string>
#include <vector>

#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// A translation branch still to be divided, the section its start location lies on and the
// place of that location (the end of the branch before it).
struct PendingBranch {
  const TreePoint* start;
  int parent;
  SectionPlace parent_place;
};

// Records p's place when the model keeps the places of its points.
void set_place(Model& model, const TreePoint& p, const SectionPlace& place) {
  if (!model.section_places.empty()) model.section_places[p.index] = place;
}

// A branch of no length makes no section: its points share their start location's place.
void mark_without_section(Model& model, const PendingBranch& branch, const TreePoint* end) {
  for (const TreePoint* p = branch.start;; p = p->child) {
    set_place(model, *p, branch.parent_place);
    if (p == end) return;
  }
}

// Appends the section from the branch's start to end (length q) and returns the place of end
// on it.
SectionPlace make_section(const SegmentBound& bound, const PendingBranch& branch,
                          const TreePoint* end, double q, int neurite_index, Model& model,
                          int& counter) {
  Neurite& neurite = model.neurites[static_cast<std::size_t>(neurite_index)];
  Section& section = append_or_end(neurite.sections, Section{}, "section list");
  const int index = static_cast<int>(neurite.sections.size()) - 1;
  section.nseg = interval_count(q, branch_limit(bound, branch.start, end), counter);
  section.length = q;
  if (branch.parent < 0 && index > 0) {
    // The neurite began with a branch of no length, so section 0 starts at the soma
    // attachment: the other branches from that point join it there.
    section.parent = 0;
    section.parent_x = 0.0;
  } else {
    section.parent = branch.parent;
    section.parent_x = branch.parent_place.x;
  }
  section.first = branch.start;
  section.last = end;
  section.n_points = 1;  // the start location
  counter += section.nseg;
  double r = 0.0;
  for (const TreePoint* p = branch.start;; p = p->child) {
    r += p->length;
    set_place(model, *p, {neurite_index, index, r / q});
    ++section.n_points;
    if (p == end) return {neurite_index, index, r / q};
  }
}

}  // namespace

void divide_kalven_branch(const SegmentBound& bound, const TreePoint* start, int parent,
                          int neurite, Model& model, int& counter) {
  std::vector<PendingBranch> pending{{start, parent, model.section_place(*start->parent)}};
  while (!pending.empty()) {
    const PendingBranch branch = pending.back();
    pending.pop_back();
    const BranchExtent extent = measure_branch(Accuracy::branch_points, branch.start);
    const TreePoint* end = extent.end;
    const double q = extent.length;
    int next_parent = branch.parent;
    SectionPlace end_place = branch.parent_place;
    if (q == 0) {
      mark_without_section(model, branch, end);
    } else {
      end_place = make_section(bound, branch, end, q, neurite, model, counter);
      next_parent = end_place.section;
    }
    // Last in, first out: the side branch is divided before the child line.
    if (end->child != nullptr) pending.push_back({end->child, next_parent, end_place});
    if (end->branch != nullptr) pending.push_back({end->branch, next_parent, end_place});
  }
}

void translate_kalven(const Morphology& m, const SegmentBound& bound, bool keep_places,
                      Model& model, WarningSink& warnings) {
  int counter = 1;
  const auto count = static_cast<std::size_t>(model.n_neurites);
  if (try_grow(model.neurites, "neurite list", [&] { model.neurites.resize(count); }) != 0 ||
      (keep_places && try_grow(model.section_places, "section places",
                               [&] { model.section_places.resize(m.tree_store.size()); }) != 0)) {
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
