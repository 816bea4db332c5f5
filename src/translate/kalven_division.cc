#include "translate/kalven_division.h"

#include <string>
#include <vector>

#include "translate/d_lambda.h"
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

// How a neurite is divided: where its points are typed, whether a section that begins at a
// branch point lists that point with its own first point's diameter, and whether each
// section's points are measured as written for the d_lambda rule.
struct Division {
  const Morphology& m;
  NeuriteType neurite;
  bool own_start_diam{};
  bool measure_written{};
  int code(const TreePoint& p) const { return m.type_code(p, neurite); }
};

// A section ends at its first branch point, or at the last point before the type changes.
BranchExtent measure_section(const Division& division, const TreePoint* start) {
  BranchExtent extent{start, start->length};
  const int code = division.code(*start);
  for (const TreePoint*& p = extent.end;
       p->child != nullptr && p->branch == nullptr && division.code(*p->child) == code;) {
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

// The section's points as the model file writes them, for the d_lambda rule.
WrittenMeasure measured_as_written(const Section& section) {
  DLambdaSum sum;
  for_each_xyzd(section, [&](const XyzdPoint& p) { sum.add({p.x, p.y, p.z}, p.diam); });
  return sum.measure();
}

// Appends the section from the branch's start to end (length q) and returns the place of end
// on it.
SectionPlace make_section(const PendingBranch& branch, const TreePoint* end, double q,
                          int neurite_index, const Division& division, Model& model,
                          TreeTotals& sum) {
  Neurite& neurite = model.neurites[static_cast<std::size_t>(neurite_index)];
  Section& section = append_or_end(neurite.sections, Section{}, "section list");
  const int index = static_cast<int>(neurite.sections.size()) - 1;
  section.length = q;
  section.type = division.code(*branch.start);
  section.region = division.m.piece_region(*branch.start, division.neurite);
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
  section.starts_with_own_diam = division.own_start_diam &&
                                 branch.start->parent->parent != nullptr &&
                                 branch.sum != Sum::continued;
  section.n_points = 1;  // the start location
  double r = 0.0;
  for (const TreePoint* p = branch.start;; p = p->child) {
    add_segment(sum, *p);
    r += p->length;
    set_place(model, *p, {neurite_index, index, r / q});
    ++section.n_points;
    if (p == end) break;
  }
  // Its points are still at hand.
  if (division.measure_written) section.written = measured_as_written(section);
  return {neurite_index, index, r / q};
}

// Divides the subtree from `start` into sections of neurite `neurite` of the model, in the
// order: a section, what hangs off its end's side branch, what continues along its end's
// child line; and returns the subtree's totals, summed as tree_totals sums them.
TreeTotals divide_kalven_branch(const TreePoint* start, int neurite, const Division& division,
                                Model& model) {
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
    const BranchExtent extent = measure_section(division, branch.start);
    const TreePoint* end = extent.end;
    const double q = extent.length;
    int next_parent = branch.parent;
    SectionPlace end_place = branch.parent_place;
    if (q == 0) {
      mark_without_section(model, branch, end, sum);
    } else {
      end_place = make_section(branch, end, q, neurite, division, model, sum);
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

TreeTotals divide_kalven(const Morphology& m, bool keep_places, bool measure_written,
                         Model& model) {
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
    const Division division{m, m.neurite_type(static_cast<std::size_t>(neurite)),
                            m.branches_start_with_own_diam, measure_written};
    const TreeTotals sum = divide_kalven_branch(root.child, neurite++, division, model);
    totals.length += sum.length;
    totals.area += sum.area;
  });
  model.n_neurites = neurite;
  return totals;
}

namespace {

WrittenMeasure soma_measure(const Morphology& m) {
  DLambdaSum sum;
  for (const SomaPoint& p : m.soma_points) sum.add({p.x, p.y, p.z}, p.diam);
  return sum.measure();
}

// The count that `rule` ("the d_lambda rule") gives the section that name() names, cut to
// kMaxSectionSegments with a warning that names both; the name is made only for a warning.
template <class SectionName>
int capped_nseg(double count, std::string_view rule, const Morphology& m, SectionName name,
                WarningSink& warnings) {
  if (count <= kMaxSectionSegments) return static_cast<int>(count);
  const std::string most = std::to_string(kMaxSectionSegments);
  warnings.warn(
      WarningKind::program,
      warning_line(m.input_name, std::string(rule) + " gives section " + name() + " more than " +
                                     most + " segments; it gets " + most));
  return kMaxSectionSegments;
}

constexpr std::string_view kDLambdaRule = "the d_lambda rule";
constexpr std::string_view kLengthBound = "the segment length bound";

}  // namespace

void count_kalven_segments(const SegmentBound& bound, const DLambdaRule* rule, const Morphology& m,
                           Model& model, WarningSink& warnings) {
  if (rule != nullptr) {
    model.soma_nseg = capped_nseg(
        d_lambda_count(*rule, soma_measure(m)), kDLambdaRule, m, [] { return std::string("soma"); },
        warnings);
  }
  int counter = model.soma_nseg;
  const std::string_view counted_by = rule == nullptr ? kLengthBound : kDLambdaRule;
  for (std::size_t i = 0; i < model.neurites.size(); ++i) {
    const Neurite& neurite = model.neurites[i];
    for (std::size_t k = 0; k < neurite.sections.size(); ++k) {
      Section& section = model.neurites[i].sections[k];
      const double count =
          rule == nullptr
              ? intervals_needed(section.length, branch_limit(bound, section.first, section.last))
              : d_lambda_count(*rule, section.written);
      const auto name = [&] { return neurite.name + "[" + std::to_string(k) + "]"; };
      section.nseg =
          checked_segment_count(capped_nseg(count, counted_by, m, name, warnings), counter);
      counter += section.nseg;
    }
    if (neurite.sections.empty()) {
      warnings.warn(
          WarningKind::program,
          warning_line(m.input_name, format_message("neurite %d has zero length and is not written",
                                                    static_cast<int>(i) + 1)));
    }
  }
  model.n_segments = counter;
}

}  // namespace arborix
