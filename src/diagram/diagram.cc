#include "diagram/diagram.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// The tables index segments by number; a number outside the diagram names no segment.
DiagramSegment* segment_at(Diagram& d, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= d.segments.size()) return nullptr;
  return &d.segments[static_cast<std::size_t>(i)];
}

double distal_end(Diagram& d, int i) {
  const DiagramSegment* s = segment_at(d, i);
  return s == nullptr ? 0.0 : s->x_start + s->dx;
}

void set_lengths(Diagram& d, const Morphology& m, const LormaLists& lists) {
  if (DiagramSegment* soma = segment_at(d, 0)) soma->dx = m.soma_length;
  for (const DxInterval& run : lists.dx_intervals) {
    for (int i = run.first; i <= run.last; ++i) {
      if (DiagramSegment* s = segment_at(d, i)) s->dx = run.dx;
    }
  }
}

void set_diameters(Diagram& d, const Morphology& m, const LormaLists& lists) {
  if (DiagramSegment* soma = segment_at(d, 0)) soma->diam = m.soma_diam;
  for (const DiamInterval& run : lists.diam_intervals) {
    for (int i = run.first; i <= run.last; ++i) {
      if (DiagramSegment* s = segment_at(d, i)) s->diam = diameter_at(run, i);
    }
  }
}

void make_branches(Diagram& d, const LormaLists& lists) {
  for (std::size_t k = 0; k < d.branches.size(); ++k) {
    const FcbsArg& path = lists.fcbs_args[k];
    DiagramBranch& b = d.branches[k];
    b.first = path.first;
    b.last = path.last;
    b.root = path.root;
    std::string label(1, ' ');
    label.append(std::to_string(path.first));
    if (path.first != path.last) label.append("-").append(std::to_string(path.last));
    if (strsave(b.label, label) != 0) end_run(1);
  }
}

// Places branch k at x on row `row`: its connector hangs from the latest earlier branch
// that starts at the same x, when no branch starting further left comes between.
// Branches are placed in list order; `rising` holds the earlier ones that such a scan
// could still stop at, their x rising towards the top, so each placement costs amortised
// constant time instead of a scan back over the whole list.
void place_branch(Diagram& d, std::vector<std::size_t>& rising, std::size_t k, double x,
                  int parent_row, int row) {
  while (!rising.empty() && d.branches[rising.back()].con_x > x) rising.pop_back();
  int start_row = parent_row;
  if (!rising.empty() && d.branches[rising.back()].con_x == x) {
    start_row = d.branches[rising.back()].y;
  }
  rising.push_back(k);
  DiagramBranch& b = d.branches[k];
  b.con_L = row - start_row;
  b.con_x = x;
  b.y = row;
  for (int i = b.first; i <= b.last; ++i) {
    if (DiagramSegment* s = segment_at(d, i)) {
      s->x_start = x;
      s->y_start = row;
      x += s->dx;
    }
  }
  b.lbl_x = x;
}

// Lays out the tree that starts at branch `cursor` and leaves the cursor on its last
// branch. Depth-first pre-order: a branch's children are the entries that follow it and
// start on one of its segments, each taken after the whole subtree of the one before.
void layout_tree(Diagram& d, std::vector<std::size_t>& rising, std::size_t& cursor, double x0,
                 int& row) {
  place_branch(d, rising, cursor, x0, 0, row);
  std::vector<std::size_t> open{cursor};
  while (!open.empty()) {
    const DiagramBranch& parent = d.branches[open.back()];
    const std::size_t next = cursor + 1;
    if (next < d.branches.size() && d.branches[next].root >= parent.first &&
        d.branches[next].root <= parent.last) {
      ++row;
      cursor = next;
      const int parent_row = parent.y;
      place_branch(d, rising, cursor, distal_end(d, d.branches[cursor].root), parent_row, row);
      open.push_back(cursor);
    } else {
      open.pop_back();
    }
  }
}

// Rows from 0.
void layout(Diagram& d, int& row) {
  double x0 = 0.0;
  if (DiagramSegment* soma = segment_at(d, 0)) {
    soma->x_start = 0.0;
    soma->y_start = 0;
    x0 = soma->dx;
  }
  row = 0;
  std::vector<std::size_t> rising;
  for (std::size_t cursor = 0; cursor < d.branches.size(); ++cursor) {
    if (d.branches[cursor].root != 0) {
      throw RunError{1, "connectivity error at branch " + d.branches[cursor].label + "\n"};
    }
    ++row;
    layout_tree(d, rising, cursor, x0, row);
    row += 2;
  }
  if (!d.branches.empty()) row -= 2;
}

void set_extents(Diagram& d, int last_row) {
  d.diam_min = d.segments.empty() ? 0.0 : d.segments[0].diam;
  d.diam_max = 0.0;
  for (std::size_t i = 1; i < d.segments.size(); ++i) {
    if (d.segments[i].diam < d.diam_min) d.diam_min = d.segments[i].diam;
    if (d.segments[i].diam > d.diam_max) d.diam_max = d.segments[i].diam;
  }
  d.x_max = 0.0;
  d.distal_branch = 0;
  for (std::size_t k = 0; k < d.branches.size(); ++k) {
    const double end = distal_end(d, d.branches[k].last);
    if (end > d.x_max) {
      d.x_max = end;
      d.distal_branch = static_cast<int>(k);
    }
  }
  d.y_max = last_row + 1;
}

}  // namespace

Diagram diagram_settings(const Options& options) {
  Diagram settings;
  settings.destinations = kToFig;  // the default destination, whatever was asked for
  if (options.to_graph) settings.destinations |= kToGraph;
  settings.show_labels = 1;
  settings.show_diameters = 1;
  settings.segment_separation = 2;
  settings.branch_separation = 1.0;
  settings.scalebar_length = 100.0;
  settings.label_height = 1.2;
  settings.description_height = 0.02;
  settings.max_tag_size = 0.9;
  settings.tag_separation = 0.5;
  settings.connection_width = 0.4;
  return settings;
}

std::optional<Diagram> build_output_diagram(const Morphology& m, const Model& model,
                                            const Options& options) {
  if (is_kalven_family(options.output_syntax)) return std::nullopt;
  const LormaLists& lists = model.lorma;
  const int n_segments = model.n_segments > 0 ? model.n_segments : 0;
  // The path table is what the branches are read from: never more than it holds.
  const int n_branches =
      std::min(m.n_branches > 0 ? m.n_branches : 0, static_cast<int>(lists.fcbs_args.size()));
  std::optional<Diagram> built;
  if (try_allocate("allocate_bytes", "first output diagram",
                   [&] { built.emplace(diagram_settings(options)); }) != 0) {
    end_run(1);
  }
  Diagram& d = *built;
  if (try_allocate("allocate_array", "segment_list",
                   [&] { d.segments.resize(static_cast<std::size_t>(n_segments)); }) != 0 ||
      try_allocate("allocate_array", "branch_list",
                   [&] { d.branches.resize(static_cast<std::size_t>(n_branches)); }) != 0) {
    end_run(1);
  }
  const std::string description = "translation of " + m.input_name + " " + options.label + "; " +
                                  std::to_string(n_segments) + " segments; accuracy " +
                                  std::to_string(static_cast<int>(options.accuracy));
  if (strsave(d.description, description) != 0) end_run(1);
  d.segment_count = n_segments;
  d.branch_count = n_branches;
  for (int i = 0; i < n_segments; ++i) {
    DiagramSegment& s = d.segments[static_cast<std::size_t>(i)];
    s.index = i;
    s.filled_size = 1.0;
    s.open_size = 1.0;
  }
  set_lengths(d, m, lists);
  set_diameters(d, m, lists);
  make_branches(d, lists);
  int last_row = 0;
  layout(d, last_row);
  set_extents(d, last_row);
  return built;
}

}  // namespace arborix
