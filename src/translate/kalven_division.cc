#include "translate/kalven_division.h"

#include <string>
#include <vector>

#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// How a pending branch's totals go on from the sum before it: a side branch is summed from
// zero, the child line beside it joins the sum made before the side branch, and a line that
// goes on where the type changes continues the running sum.
enum class Sum { side_branch, child_line, continued };

// A translation branch still to be divided, the section its start location lies on and the
// place of that location (the end of the branch before it). A child line also carries the
// totals summed before the side branch that is divided ahead of it.
struct PendingBranch {
  const TreePoint* start;
  int parent;
  SectionPlace parent_place;
  Sum sum = Sum::side_branch;
  TreeTotals before;
};

// Where the neurite's points are typed.
struct Typing {
  const Morphology& m;
  NeuriteType neurite;
  int code(const TreePoint& p) const { return m.type_code(p, neurite); }
};

// A section ends at its first branch point, or at the last point before the type changes.
BranchExtent measure_section(const Typing& typing, const TreePoint* start) {
  BranchExtent extent{start, start->length};
  const int code = typing.code(*start);
  for (const TreePoint*& p = extent.end;
       p->child != nullptr && p->branch == nullptr && typing.code(*p->child) == code;) {
    p = p->child;
    extent.length += p->length;
  }
  return extent;
}

// Records p's place when the model keeps the places of its points.
void set_place(Model& model, const TreePoint& p, const SectionPlace& place) {
  if (!model.section_places.empty()) model.section_places[p.index] = place;
}

// A branch of no length makes no section: its points share their start location's place.
void mark_without_section(Model& model, const PendingBranch& branch, const TreePoint* end,
                          TreeTotals& sum) {
  for (const TreePoint* p = branch.start;; p = p->child) {
    add_segment(sum, *p);
    set_place(model, *p, branch.parent_place);
    if (p == end) return;
  }
}

// Appends the section from the branch's start to end (length q) and returns the place of end
// on it. With `own_start_diam` a section that begins at a branch point, not at a root, lists
// that point with its own first point's diameter.
SectionPlace make_section(const PendingBranch& branch, const TreePoint* end, double q,
                          bool own_start_diam, int neurite_index, const Typing& typing,
                          Model& model, TreeTotals& sum) {
  Neurite& neurite = model.neurites[static_cast<std::size_t>(neurite_index)];
  Section& section = append_or_end(neurite.sections, Section{}, "section list");
  const int index = static_cast<int>(neurite.sections.size()) - 1;
  section.length = q;
  section.type = typing.code(*branch.start);
  section.region = typing.m.piece_region(*branch.start, typing.neurite);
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
  // A section that goes on where the type changes begins at no branch point.
  section.starts_with_own_diam =
      own_start_diam && branch.start->parent->parent != nullptr && branch.sum != Sum::continued;
  section.n_points = 1;  // the start location
  double r = 0.0;
  for (const TreePoint* p = branch.start;; p = p->child) {
    add_segment(sum, *p);
    r += p->length;
    set_place(model, *p, {neurite_index, index, r / q});
    ++section.n_points;
    if (p == end) return {neurite_index, index, r / q};
  }
}

// Divides the subtree from `start` into sections of neurite `neurite` of the model, in the
// order: a section, what hangs off its end's side branch, what continues along its end's
// child line; and returns the subtree's totals, summed as tree_totals sums them.
TreeTotals divide_kalven_branch(const TreePoint* start, bool own_start_diam, int neurite,
                                const Typing& typing, Model& model) {
  std::vector<PendingBranch> pending{
      {start, -1, model.section_place(*start->parent), Sum::side_branch, {}}};
  TreeTotals sum;
  while (!pending.empty()) {
    const PendingBranch branch = pending.back();
    pending.pop_back();
    // Everything pushed after a child line, its side branch, is divided by now.
    if (branch.sum == Sum::child_line) {
      sum = joined(branch.before, sum);
    } else if (branch.sum == Sum::side_branch) {
      sum = {};
    }
    const BranchExtent extent = measure_section(typing, branch.start);
    const TreePoint* end = extent.end;
    const double q = extent.length;
    int next_parent = branch.parent;
    SectionPlace end_place = branch.parent_place;
    if (q == 0) {
      mark_without_section(model, branch, end, sum);
    } else {
      end_place = make_section(branch, end, q, own_start_diam, neurite, typing, model, sum);
      next_parent = end_place.section;
    }
    // Last in, first out: the side branch is divided before the child line.
    const bool side_branch = end->branch != nullptr;
    if (end->child != nullptr) {
      pending.push_back({end->child, next_parent, end_place,
                         side_branch ? Sum::child_line : Sum::continued, sum});
    }
    if (side_branch) pending.push_back({end->branch, next_parent, end_place, Sum::side_branch, {}});
  }
  return sum;
}

void name_neurites(const Morphology& m, Model& model) {
  const bool typed = is_typed(m.input_syntax);
  for (std::size_t i = 0; i < model.neurites.size(); ++i) {
    const std::string_view stem = typed ? name_of(m.neurite_type(i)) : "dendrite";
    if (strsave(model.neurites[i].name, stem) != 0 || stradd(model.neurites[i].name, "_") != 0 ||
        stradd(model.neurites[i].name, std::to_string(i + 1)) != 0) {
      end_run(1);
    }
  }
}

}  // namespace

TreeTotals divide_kalven(const Morphology& m, bool keep_places, Model& model) {
  std::size_t count = 0;
  for_each_primary_neurite(m, [&](const TreePoint&) { ++count; });
  if (try_grow(model.neurites, "neurite list", [&] { model.neurites.resize(count); }) != 0 ||
      (keep_places && try_grow(model.section_places, "section places",
                               [&] { model.section_places.resize(m.tree_store.size()); }) != 0)) {
    end_run(1);
  }
  name_neurites(m, model);
  TreeTotals totals;
  int neurite = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const Typing typing{m, m.neurite_type(static_cast<std::size_t>(neurite))};
    const TreeTotals sum =
        divide_kalven_branch(root.child, m.branches_start_with_own_diam, neurite++, typing, model);
    totals.length += sum.length;
    totals.area += sum.area;
  });
  model.n_neurites = neurite;
  return totals;
}

void count_kalven_segments(const SegmentBound& bound, Model& model, WarningSink& warnings) {
  int counter = 1;
  for (std::size_t i = 0; i < model.neurites.size(); ++i) {
    for (Section& section : model.neurites[i].sections) {
      section.nseg =
          interval_count(section.length, branch_limit(bound, section.first, section.last), counter);
      counter += section.nseg;
    }
    if (model.neurites[i].sections.empty()) {
      warnings.warn(WarningKind::program,
                    warning_line(format_message("neurite %d has zero length and is not written",
                                                static_cast<int>(i) + 1)));
    }
  }
  model.n_segments = counter;
}

}  // namespace arborix
