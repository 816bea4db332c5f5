#include "diagram/diagram.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "translate/translate.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// Every field but the owned lists and the chain link, which the template leaves empty.
void copy_settings(const Diagram& from, Diagram& to) {
  to.description = from.description;
  to.from_digitized = from.from_digitized;
  to.destinations = from.destinations;
  to.show_labels = from.show_labels;
  to.show_diameters = from.show_diameters;
  to.segment_separation = from.segment_separation;
  to.branch_separation = from.branch_separation;
  to.distal_branch = from.distal_branch;
  to.y_min = from.y_min;
  to.y_max = from.y_max;
  to.x_min = from.x_min;
  to.x_max = from.x_max;
  to.diam_min = from.diam_min;
  to.diam_max = from.diam_max;
  to.scalebar_length = from.scalebar_length;
  to.label_height = from.label_height;
  to.description_height = from.description_height;
  to.max_tag_size = from.max_tag_size;
  to.tag_separation = from.tag_separation;
  to.connection_width = from.connection_width;
  to.segment_count = from.segment_count;
  to.branch_count = from.branch_count;
}

// The tables index segments by number; a number outside the diagram names no segment.
DiagramSegment* segment_at(Diagram& d, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= d.segments.size()) return nullptr;
  return &d.segments[static_cast<std::size_t>(i)];
}

double distal_end(Diagram& d, int i) {
  const DiagramSegment* s = segment_at(d, i);
  return s == nullptr ? 0.0 : s->x_start + s->dx;
}

void set_lengths(Diagram& d, const Neuron& neuron, const LormaLists& lists) {
  if (DiagramSegment* soma = segment_at(d, 0)) soma->dx = neuron.soma_length;
  for (const DxInterval& run : lists.dx_intervals) {
    for (int i = run.first; i <= run.last; ++i) {
      if (DiagramSegment* s = segment_at(d, i)) s->dx = run.dx;
    }
  }
}

void set_diameters(Diagram& d, const Neuron& neuron, const LormaLists& lists) {
  if (DiagramSegment* soma = segment_at(d, 0)) soma->diam = neuron.soma_diam;
  auto set = [&d](int i, double diam) {
    if (DiagramSegment* s = segment_at(d, i)) s->diam = diam;
  };
  for (const DiamInterval& run : lists.diam_intervals) {
    const int f = run.first;
    const int l = run.last;
    const double d1 = run.first_diam;
    const double d2 = run.last_diam;
    if (f == l) {
      set(f, (d1 + d2) / 2);
    } else if (l == f + 1) {
      set(f, d1);
      set(l, d2);
    } else if (d1 == d2) {
      for (int i = f; i <= l; ++i) set(i, d1);
    } else {
      const double step = (d2 - d1) / (l - f);
      for (int i = f; i <= l; ++i) set(i, d1 + (i - f) * step);
    }
  }
}

int make_branches(Diagram& d, const LormaLists& lists) {
  for (std::size_t k = 0; k < d.branches.size(); ++k) {
    const FcbsArg& path = lists.fcbs_args[k];
    DiagramBranch& b = d.branches[k];
    b.first = path.first;
    b.last = path.last;
    b.root = path.root;
    std::string label(1, ' ');
    label.append(std::to_string(path.first));
    if (path.first != path.last) label.append("-").append(std::to_string(path.last));
    if (strsave(b.label, label) != 0) return 1;
  }
  return 0;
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

// Rows from 0; returns 1 after the connectivity message.
int layout(Diagram& d, int& row) {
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
      std::fprintf(stderr, "connectivity error at branch %s\n", d.branches[cursor].label.c_str());
      return 1;
    }
    ++row;
    layout_tree(d, rising, cursor, x0, row);
    row += 2;
  }
  if (!d.branches.empty()) row -= 2;
  return 0;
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

void preset_diagram_settings(Diagram& settings) {
  settings = Diagram{};
  settings.destinations = kToFig;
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
}

int build_output_diagram(const Neuron& neuron, const LormaLists& lists, const Diagram& settings,
                         std::unique_ptr<Diagram>& chain) {
  if (neuron.output_syntax == kKalven) return 0;
  const int n_segments = neuron.n_segments > 0 ? neuron.n_segments : 0;
  // The path table is what the branches are read from: never more than it holds.
  const int n_branches = std::min(neuron.n_branches > 0 ? neuron.n_branches : 0,
                                  static_cast<int>(lists.fcbs_args.size()));
  if (try_allocate("allocate_bytes", "first output diagram",
                   [&] { chain = std::make_unique<Diagram>(); }) != 0) {
    return 1;
  }
  Diagram& d = *chain;
  if (try_allocate("allocate_array", "segment_list",
                   [&] { d.segments.resize(static_cast<std::size_t>(n_segments)); }) != 0 ||
      try_allocate("allocate_array", "branch_list",
                   [&] { d.branches.resize(static_cast<std::size_t>(n_branches)); }) != 0) {
    return 1;
  }
  copy_settings(settings, d);
  const std::string description = "translation of " + neuron.input_name + " " + neuron.label +
                                  "; " + std::to_string(n_segments) + " segments; accuracy " +
                                  std::to_string(neuron.accuracy);
  if (strsave(d.description, description) != 0) return 1;
  d.segment_count = n_segments;
  d.branch_count = n_branches;
  for (int i = 0; i < n_segments; ++i) {
    DiagramSegment& s = d.segments[static_cast<std::size_t>(i)];
    s.index = i;
    s.filled_size = 1.0;
    s.open_size = 1.0;
  }
  set_lengths(d, neuron, lists);
  set_diameters(d, neuron, lists);
  if (make_branches(d, lists) != 0) return 1;
  int last_row = 0;
  if (layout(d, last_row) != 0) return 1;
  set_extents(d, last_row);
  return 0;
}

int build_input_diagram(const Neuron&, const Diagram&, std::unique_ptr<Diagram>& chain) {
  chain.reset();
  return 0;
}

int plot_diagram(const Diagram*) {
  return 0;
}

}  // namespace arborix
