#include "picture/dendrograms.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "morph/tree_walk.h"

namespace arborix {
namespace {

// The rows of the graph files.
constexpr int kFirstRow = 8;
constexpr int kRowStep = 4;

std::string named_input(const Morphology& m, const Options& options) {
  std::string name = m.input_name;
  if (!options.label.empty()) name.append(" ").append(options.label);
  return name;
}

std::string number_range(int first, int last) {
  std::string text = std::to_string(first);
  if (first != last) text.append("-").append(std::to_string(last));
  return text;
}

// Each path on the next row, then its side branches from the most distal to the most
// proximal, each on a row after every row used before it. Every piece in its region.
DendrogramDrawing digitized_dendrogram(const Morphology& m, const TreePoint& root, int number,
                                       NeuriteType type) {
  DendrogramDrawing d;
  d.neurite_number = number;
  d.type = type;
  struct Place {
    double x;  // of the next point on the way back
    int row;
  };
  int row = kFirstRow;
  walk_paths(
      static_cast<const TreePoint*>(root.child), Place{0, kFirstRow},
      [&](const TreePoint* first, Place& place, const TreePoint*& end) {
        d.connectors.push_back({place.x, place.row, row, m.piece_region(*first, type)});
        double x = place.x;
        for (end = first;; end = end->child) {
          if (end->length > 0) {
            d.lines.push_back({x, x + end->length, row, (end->parent->diam + end->diam) / 2,
                               m.piece_region(*end, type)});
          }
          x += end->length;
          d.total_length += end->length;
          if (end->child == nullptr) break;
        }
        if (x != place.x) {
          d.labels.push_back({x, row, number_range(first->point_number, end->point_number)});
        }
        place = {x, row};
        return 0;
      },
      [&](const TreePoint* q, Place& place) {
        const Place side = place;
        place.x -= q->length;
        if (q->branch != nullptr) row += kRowStep;
        return side;
      });
  return d;
}

// The highest interval number on each primary neurite's points or on those before it, in
// order: the first entry not below an interval's number is its neurite's.
std::vector<int> last_intervals(const Morphology& m, const Model& model) {
  std::vector<int> last;
  std::vector<const TreePoint*> pending;
  int highest = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    pending.assign(1, root.child);
    while (!pending.empty()) {
      const TreePoint* p = pending.back();
      pending.pop_back();
      highest = std::max(highest, model.lorma_index(*p));
      if (p->branch != nullptr) pending.push_back(p->branch);
      if (p->child != nullptr) pending.push_back(p->child);
    }
    last.push_back(highest);
  });
  return last;
}

// The run of `runs` (ordered by their first numbers) that holds number i, from `at` on;
// null when none does. `at` moves along, as the numbers asked for mostly rise.
template <class Run>
const Run* run_holding(const std::vector<Run>& runs, int i, std::size_t& at) {
  if (at >= runs.size() || runs[at].first > i) {
    at =
        static_cast<std::size_t>(std::upper_bound(runs.begin(), runs.end(), i,
                                                  [](int j, const Run& r) { return j < r.first; }) -
                                 runs.begin());
    at = at == 0 ? 0 : at - 1;
  }
  while (at < runs.size() && runs[at].last < i) ++at;
  return at < runs.size() && runs[at].first <= i ? &runs[at] : nullptr;
}

// From `offset` um into interval `interval` on, the translated tree has region `region`.
struct RegionMark {
  int interval;
  double offset;
  NeuriteType region;
};

// Where the input types its points, a mark where each translated branch starts and one
// where a tree piece of another region begins along it; none otherwise, when every interval
// has its neurite's type. Intervals divide a branch evenly, so a piece begins as far into
// the branch as the pieces before it reach.
std::vector<RegionMark> region_marks(const Morphology& m, const Model& model) {
  std::vector<RegionMark> marks;
  if (m.point_types.empty()) return marks;
  const DxInterval* branch = nullptr;
  double along = 0.0;  // from the start of `branch`
  std::size_t at = 0;
  const auto add = [&](const TreePoint& p, NeuriteType type) {
    const DxInterval* run = run_holding(model.lorma.dx_intervals, model.lorma_index(p), at);
    if (run == nullptr) return;
    const NeuriteType region = m.piece_region(p, type);
    if (run != branch) {
      branch = run;
      along = 0.0;
      marks.push_back({run->first, 0.0, region});
    } else if (region != marks.back().region) {
      const int i = std::max(run->first, model.lorma_index(*p.parent));  // where p begins
      const double offset = std::clamp(along - (i - run->first) * run->dx, 0.0, run->dx);
      marks.push_back({i, offset, region});
    }
    along += p.length;
  };
  std::size_t k = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const NeuriteType type = m.neurite_type(k++);
    struct None {};
    walk_paths(
        static_cast<const TreePoint*>(root.child), None{},
        [&](const TreePoint* first, None, const TreePoint*& end) {
          for (end = first;; end = end->child) {
            if (end->length > 0) add(*end, type);
            if (end->child == nullptr) return 0;
          }
        },
        [](const TreePoint*, None) { return None{}; });
  });
  return marks;
}

// The marks met along one branch from its first interval on.
class RegionCursor {
 public:
  RegionCursor(const std::vector<RegionMark>& marks, int first, NeuriteType type)
      : marks_(marks),
        at_(static_cast<std::size_t>(
            std::upper_bound(marks.begin(), marks.end(), first,
                             [](int i, const RegionMark& mark) {
                               return i < mark.interval || (i == mark.interval && mark.offset > 0);
                             }) -
            marks.begin())),
        region_(at_ > 0 ? marks[at_ - 1].region : type) {}

  NeuriteType region() const { return region_; }
  // At most n intervals from i on, so that the next mark lies in the last of them.
  int before_mark(int i, int n) const {
    return at_ < marks_.size() && marks_[at_].interval < i + n ? marks_[at_].interval - i + 1 : n;
  }
  // The next mark where it lies in `interval`; null otherwise.
  const RegionMark* in(int interval) const {
    return at_ < marks_.size() && marks_[at_].interval == interval ? &marks_[at_] : nullptr;
  }
  void pass() { region_ = marks_[at_++].region; }

 private:
  const std::vector<RegionMark>& marks_;
  std::size_t at_;
  NeuriteType region_;
};

constexpr int kAddedOneByOne = 1024;

// How many segments from i on (to `end` at most) share i's length and a diameter within
// `close` of i's: the rest of a run of equal ones, or of a taper as far as it stays close.
int alike_from(int i, int end, const DxInterval* length, const DiamInterval* width, double close) {
  if (i == 0 || length == nullptr || width == nullptr) return 1;
  const int last = std::min({end, length->last, width->last});
  switch (shape_of(*width)) {
    case DiamRunShape::single:
    case DiamRunShape::pair:
      return 1;
    case DiamRunShape::constant:
      return last - i + 1;
    case DiamRunShape::linear:
      break;
  }
  const double slope = std::abs(diam_slope(*width));
  const double steps = slope > 0 ? std::floor(close / slope) : last - i;
  return static_cast<int>(std::clamp(steps, 0.0, static_cast<double>(last - i))) + 1;
}

// The lines, connector and label of branch k, the first of its tree on row `top`. Each
// segment's length and diameter come from the interval runs; segments that follow one another
// with diameters closer than `close` become one line, so that a run of equal segments is one
// piece, however many segments it holds. A line is cut where the region changes.
void add_branch(DendrogramDrawing& d, const Morphology& m, const Diagram& diagram,
                const LormaLists& lists, const std::vector<RegionMark>& marks, std::size_t k,
                int top, double close) {
  const DiagramBranch& b = diagram.branches[k];
  std::size_t dx_at = 0;
  std::size_t diam_at = 0;
  RegionCursor regions(marks, std::max(b.first, 0), d.type);
  const NeuriteType first_region = regions.region();
  double x = b.con_x;
  bool joinable = false;
  const int end = std::min(b.last, diagram.segment_count - 1);
  for (int i = std::max(b.first, 0); i <= end;) {
    const DxInterval* length = run_holding(lists.dx_intervals, i, dx_at);
    const DiamInterval* width = run_holding(lists.diam_intervals, i, diam_at);
    const double soma_dx = i == 0 ? m.soma_length : 0.0;  // segment 0 is the soma
    const double dx = length != nullptr ? length->dx : soma_dx;
    const double diam = width != nullptr ? diameter_at(*width, i) : i == 0 ? m.soma_diam : 0.0;
    const int n = regions.before_mark(i, alike_from(i, end, length, width, close));
    double from = x;
    const auto piece = [&](double to) {
      if (joinable && d.lines.back().region == regions.region() &&
          std::abs(diam - d.lines.back().diam) <= close) {
        d.lines.back().x_end = to;
      } else {
        d.lines.push_back({from, to, b.y, diam, regions.region()});
      }
      joinable = true;
      from = to;
    };
    for (const RegionMark* mark; (mark = regions.in(i + n - 1)) != nullptr; regions.pass()) {
      const double cut = x + (n - 1) * dx + mark->offset;
      if (cut > from) piece(cut);
    }
    piece(x + n * dx);
    // Added one by one as the layout adds them, so that the lines end where it placed the
    // branches; a long run at once, so that its time follows the runs too.
    if (n <= kAddedOneByOne) {
      for (int k = 0; k < n; ++k) x += dx;
    } else {
      x += n * dx;
    }
    d.total_length += n * dx;
    i += n;
  }
  // The layout may hang a tree's first branch from the tree before; here it stands alone.
  const int from = b.y == top ? b.y : std::max(b.y - b.con_L, top);
  d.connectors.push_back({b.con_x, from, b.y, first_region});
  const std::size_t start = b.label.find_first_not_of(' ');
  d.labels.push_back({b.lbl_x, b.y, start == std::string::npos ? "" : b.label.substr(start)});
}

// A thousandth of the widest diameter: far below what a line's thickness can show.
double closeness(const LormaLists& lists) {
  double widest = 0.0;
  for (const DiamInterval& run : lists.diam_intervals) {
    widest = std::max({widest, run.first_diam, run.last_diam});
  }
  return widest / 1000;
}

}  // namespace

std::vector<DendrogramDrawing> digitized_dendrograms(const Morphology& m, const Options& options) {
  const std::string info =
      "digitized data of " + named_input(m, options) + "; paths labelled with their point numbers";
  std::vector<DendrogramDrawing> drawings;
  int number = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const NeuriteType type = m.neurite_type(static_cast<std::size_t>(number));
    drawings.push_back(digitized_dendrogram(m, root, ++number, type));
    drawings.back().info_lines = {info};
  });
  return drawings;
}

std::vector<DendrogramDrawing> translated_dendrograms(const Morphology& m, const Model& model,
                                                      const Diagram& diagram,
                                                      const Options& options) {
  const std::string info = "translation of " + named_input(m, options) + " into " +
                           std::to_string(model.n_segments) + " segments (" +
                           std::string(name_of(options.output_syntax).title) +
                           "); branches labelled with their interval numbers";
  const std::vector<int> last = last_intervals(m, model);
  const double close = closeness(model.lorma);
  const std::vector<RegionMark> marks = region_marks(m, model);
  std::vector<DendrogramDrawing> drawings;
  int top = 0;
  for (std::size_t k = 0; k < diagram.branches.size(); ++k) {
    const DiagramBranch& b = diagram.branches[k];
    if (b.root == 0 || drawings.empty()) {
      const auto owner = std::lower_bound(last.begin(), last.end(), b.first) - last.begin();
      DendrogramDrawing& d = drawings.emplace_back();
      d.neurite_number = static_cast<int>(owner) + 1;
      d.type = m.neurite_type(static_cast<std::size_t>(owner));
      d.info_lines = {info};
      top = b.y;
    }
    add_branch(drawings.back(), m, diagram, model.lorma, marks, k, top, close);
  }
  return drawings;
}

}  // namespace arborix
