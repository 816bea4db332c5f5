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

// Where the segments lie along their rows: kept for each segment in the segment list, or,
// in a diagram that keeps only its branches, found from the interval runs and the branches
// when asked for, so that the memory follows the branches and not the segments.
class Places {
 public:
  Places(Diagram& d, const Morphology& m, const LormaLists& lists, int n_segments, bool per_segment)
      : d_(d),
        lists_(lists),
        soma_length_(m.soma_length),
        n_segments_(n_segments),
        per_segment_(per_segment) {}

  // Places segments first..last on `row` from x; returns the distal end of the last.
  double place(int first, int last, double x, int row) {
    if (!per_segment_) return x + length(first, last);
    for (int i = first; i <= last; ++i) {
      if (DiagramSegment* s = segment_at(d_, i)) {
        s->x_start = x;
        s->y_start = row;
        x += s->dx;
      }
    }
    return x;
  }

  // The distal end of segment i; only segments of branches placed already have one.
  double distal_end(int i) const {
    if (per_segment_) {
      const DiagramSegment* s = segment_at(d_, i);
      return s == nullptr ? 0.0 : s->x_start + s->dx;
    }
    if (i < 0 || i >= n_segments_) return 0.0;
    if (i == 0) return soma_length_;
    const auto after = std::upper_bound(d_.branches.begin(), d_.branches.begin() + placed_, i,
                                        [](int j, const DiagramBranch& b) { return j < b.first; });
    if (after == d_.branches.begin() || i > std::prev(after)->last) return 0.0;
    return std::prev(after)->con_x + length(std::prev(after)->first, i);
  }

  void placed(std::size_t k) { placed_ = std::max(placed_, k + 1); }

 private:
  // Of segments first..last, from the runs that hold them; segment 0 is the soma.
  double length(int first, int last) const {
    const std::vector<DxInterval>& runs = lists_.dx_intervals;
    last = std::min(last, n_segments_ - 1);
    double sum = first == 0 && last >= 0 ? soma_length_ : 0.0;
    auto run = std::upper_bound(runs.begin(), runs.end(), first,
                                [](int j, const DxInterval& r) { return j < r.first; });
    if (run != runs.begin()) --run;
    for (; run != runs.end() && run->first <= last; ++run) {
      const int from = std::max(first, run->first);
      const int to = std::min(last, run->last);
      if (from <= to) sum += (to - from + 1) * run->dx;
    }
    return sum;
  }

  Diagram& d_;
  const LormaLists& lists_;
  double soma_length_;
  int n_segments_;
  bool per_segment_;
  std::size_t placed_{};
};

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
void place_branch(Diagram& d, Places& places, std::vector<std::size_t>& rising, std::size_t k,
                  double x, int parent_row, int row) {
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
  b.lbl_x = places.place(b.first, b.last, x, row);
  places.placed(k);
}

// Lays out the tree that starts at branch `cursor` and leaves the cursor on its last
// branch. Depth-first pre-order: a branch's children are the entries that follow it and
// start on one of its segments, each taken after the whole subtree of the one before.
void layout_tree(Diagram& d, Places& places, std::vector<std::size_t>& rising, std::size_t& cursor,
                 double x0, int& row) {
  place_branch(d, places, rising, cursor, x0, 0, row);
  std::vector<std::size_t> open{cursor};
  while (!open.empty()) {
    const DiagramBranch& parent = d.branches[open.back()];
    const std::size_t next = cursor + 1;
    if (next < d.branches.size() && d.branches[next].root >= parent.first &&
        d.branches[next].root <= parent.last) {
      ++row;
      cursor = next;
      const int parent_row = parent.y;
      place_branch(d, places, rising, cursor, places.distal_end(d.branches[cursor].root),
                   parent_row, row);
      open.push_back(cursor);
    } else {
      open.pop_back();
    }
  }
}

// Rows from 0.
void layout(Diagram& d, Places& places, int& row) {
  const double x0 = places.place(0, 0, 0.0, 0);
  row = 0;
  std::vector<std::size_t> rising;
  for (std::size_t cursor = 0; cursor < d.branches.size(); ++cursor) {
    if (d.branches[cursor].root != 0) {
      throw RunError{1, "connectivity error at branch " + d.branches[cursor].label + "\n"};
    }
    ++row;
    layout_tree(d, places, rising, cursor, x0, row);
    row += 2;
  }
  if (!d.branches.empty()) row -= 2;
}

void set_extents(Diagram& d, const Places& places, int last_row) {
  d.diam_min = d.segments.empty() ? 0.0 : d.segments[0].diam;
  d.diam_max = 0.0;
  for (std::size_t i = 1; i < d.segments.size(); ++i) {
    if (d.segments[i].diam < d.diam_min) d.diam_min = d.segments[i].diam;
    if (d.segments[i].diam > d.diam_max) d.diam_max = d.segments[i].diam;
  }
  d.x_max = 0.0;
  d.distal_branch = 0;
  for (std::size_t k = 0; k < d.branches.size(); ++k) {
    const double end = places.distal_end(d.branches[k].last);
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
                                            const Options& options, DiagramDetail detail) {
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
  // Without a place for each segment, a branch is found from its first segment number.
  const bool per_segment =
      detail == DiagramDetail::segments ||
      !std::is_sorted(lists.fcbs_args.begin(), lists.fcbs_args.end(),
                      [](const FcbsArg& a, const FcbsArg& b) { return a.first < b.first; });
  const int kept_segments = per_segment ? n_segments : 0;
  if (try_allocate("allocate_array", "segment_list",
                   [&] { d.segments.resize(static_cast<std::size_t>(kept_segments)); }) != 0 ||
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
  for (int i = 0; i < kept_segments; ++i) {
    DiagramSegment& s = d.segments[static_cast<std::size_t>(i)];
    s.index = i;
    s.filled_size = 1.0;
    s.open_size = 1.0;
  }
  set_lengths(d, m, lists);
  set_diameters(d, m, lists);
  make_branches(d, lists);
  Places places(d, m, lists, n_segments, per_segment);
  int last_row = 0;
  layout(d, places, last_row);
  set_extents(d, places, last_row);
  return built;
}

}  // namespace arborix
