#include "picture/cell_drawing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "util/diagnostics.h"

namespace arborix {
namespace {

enum class Shading { none, sections, intervals };

Shading shading_of(const Options& options) {
  if (!options.picture_sections || options.output_syntax == OutputSyntax::swc) {
    return Shading::none;
  }
  return is_lorma_family(options.output_syntax) ? Shading::intervals : Shading::sections;
}

// The interval run that holds interval `index`; null for one that none holds (the soma's).
// The runs are listed in the order their intervals were numbered.
const DxInterval* run_of(const std::vector<DxInterval>& runs, int index) {
  auto it = std::upper_bound(runs.begin(), runs.end(), index,
                             [](int i, const DxInterval& run) { return i < run.first; });
  if (it == runs.begin()) return nullptr;
  --it;
  return index <= it->last ? &*it : nullptr;
}

// How far the walk down a neurite has come.
struct Reached {
  const TreePoint* point{};  // the tree point last passed, a copy included
  int index{};               // the picture point drawn at it
  double along{};            // from the start of its LORMA interval run
  int section = -1;          // of the piece that ends at it
};

class NeuriteDrawing {
 public:
  NeuriteDrawing(const Morphology& m, const Model& model, Shading shading, double finest,
                 PictureNeurite& out)
      : m_(m), model_(model), shading_(shading), finest_(finest), out_(out) {
    if (typed_points()) out_.regions.push_back(out_.type);  // the root, where nothing ends
  }

  Reached add(const TreePoint& p, const Reached& from) {
    if (p.copy) return {&p, from.index, from.along, from.section};
    if (typed_points()) region_ = m_.piece_region(p, out_.type);
    if (shading_ == Shading::intervals) return add_intervals(p, from);
    // A segment of no length shows nothing: it passes the shade on unchanged.
    int section = 0;
    if (shading_ == Shading::sections) {
      section = p.length == 0 ? from.section : model_.section_place(p).section;
    }
    return {&p, push(p.at(), p.diam, from.index, section), 0.0, section};
  }

 private:
  bool typed_points() const { return !m_.point_types.empty(); }

  int push(Point3 at, double diam, int parent, int section) {
    out_.points.push_back({{at, diam}, parent, section});
    if (typed_points()) out_.regions.push_back(region_);
    return static_cast<int>(out_.points.size()) - 1;
  }

  // The segment to p cut where its intervals meet, each piece numbered by its interval.
  Reached add_intervals(const TreePoint& p, const Reached& from) {
    const DxInterval* run = run_of(model_.lorma.dx_intervals, model_.lorma_index(p));
    const bool same_run = run != nullptr && model_.lorma_index(*from.point) >= run->first &&
                          model_.lorma_index(*from.point) <= run->last;
    const double a0 = same_run ? from.along : 0.0;
    const double a1 = a0 + p.length;
    if (run == nullptr || !(run->dx > 0) || !(p.length > 0)) {
      return {&p, push(p.at(), p.diam, from.index, from.section), a1, from.section};
    }
    // Intervals too short to be told apart even in a close look: their run is one piece.
    if (run->dx < finest_)
      return {&p, push(p.at(), p.diam, from.index, run->first), a1, run->first};
    const double dx = run->dx;
    const int last = run->last - run->first;
    const auto interval = [&](double at) {
      return run->first + std::clamp(static_cast<int>(std::floor(at / dx)), 0, last);
    };
    const double sliver = 1e-9 * dx;  // a boundary this close to an end cuts nothing off
    const Point3 a = out_.points[static_cast<std::size_t>(from.index)].at;
    const Point3 b = p.at();
    int index = from.index;
    double cut = a0;
    for (double k = std::floor(a0 / dx) + 1; k <= last && k * dx < a1 - sliver; ++k) {
      const double t = k * dx;
      if (t <= a0 + sliver) continue;
      const double f = (t - a0) / p.length;
      const Point3 at{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
      index = push(at, p.diam, index, interval((cut + t) / 2));
      cut = t;
    }
    const int section = interval((cut + a1) / 2);
    return {&p, push(b, p.diam, index, section), a1, section};
  }

  const Morphology& m_;
  const Model& model_;
  Shading shading_;
  double finest_;  // um: a shorter interval is not cut out of its run
  PictureNeurite& out_;
  NeuriteType region_ = NeuriteType::dendrite;
};

// The shortest interval that is cut out of its run: a 16,000th of the cell's largest extent,
// a twentieth of a pixel of the picture at its own size. Shorter ones could not be seen apart
// even much enlarged, and cutting each out would make the drawing's memory follow the
// segments (up to 100,000,000) instead of the points.
double finest_interval(const Morphology& m) {
  constexpr double kPiecesAcross = 16000.0;
  if (m.tree_store.size() == 0) return 0.0;
  Point3 lo = m.tree_store[0].at();
  Point3 hi = lo;
  for (const TreePoint& p : m.tree_store) {
    const Point3 at = p.at();
    lo = {std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z)};
    hi = {std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z)};
  }
  return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) / kPiecesAcross;
}

// The tree points of the neurite from `root`: counted first, the points of a large cell
// are stored once instead of being copied as they grow.
std::size_t points_in(const TreePoint& root) {
  std::size_t count = 1;
  std::vector<const TreePoint*> pending{root.child};
  while (!pending.empty()) {
    const TreePoint* p = pending.back();
    pending.pop_back();
    ++count;
    if (p->branch != nullptr) pending.push_back(p->branch);
    if (p->child != nullptr) pending.push_back(p->child);
  }
  return count;
}

// Depth first with the child line before the side branch, so that a line's points follow
// one another and the picture joins them into one stroke.
PictureNeurite neurite_of(const Morphology& m, const TreePoint& root, NeuriteType type,
                          const Model& model, Shading shading, double finest) {
  PictureNeurite n{type, {}, {}};
  n.points.reserve(points_in(root));
  n.points.push_back({{root.at(), root.diam}, -1, -1});
  NeuriteDrawing drawing(m, model, shading, finest, n);
  struct Next {
    const TreePoint* point;
    Reached from;
  };
  std::vector<Next> pending{{root.child, {&root, 0, 0.0, -1}}};
  while (!pending.empty()) {
    const Next next = pending.back();
    pending.pop_back();
    const Reached reached = drawing.add(*next.point, next.from);
    if (next.point->branch != nullptr) pending.push_back({next.point->branch, reached});
    if (next.point->child != nullptr) pending.push_back({next.point->child, reached});
  }
  return n;
}

// The outline as traced, in the plane it was traced in; seen edge on it shows nothing of
// the soma, so the other views show the cross-sections the soma was rebuilt from (or that
// the reader gave), each linked to the one before.
PictureSoma soma_of(const Morphology& m, View view) {
  PictureSoma soma;
  soma.stand_in = m.soma_stand_in;
  if (m.outline.empty() || m.soma_stand_in || (view != View::xy && !m.soma_points.empty())) {
    for (std::size_t i = 0; i < m.soma_points.size(); ++i) {
      const SomaPoint& s = m.soma_points[i];
      soma.points.push_back({{{s.x, s.y, s.z}, s.diam}, static_cast<int>(i) - 1, 0});
    }
    return soma;
  }
  const OutlinePoint* p = m.outline.handle;
  for (std::size_t i = 0; p != nullptr && i < m.outline.store.size(); ++i) {
    soma.outline.push_back({p->x, p->y, p->z});
    p = p->prev;
    if (p == m.outline.handle) break;
  }
  return soma;
}

// As the header prints it, but without an exponent for a large cell.
std::string amount(double v) {
  return std::fabs(v) < 1e6 ? format_message("%g", v) : format_message("%.0f", v);
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::vector<std::string> totals(const Morphology& m, const Model& model, const Options& options) {
  std::vector<std::string> lines;
  lines.push_back(counted(model.n_neurites, "primary neurite", "primary neurites") + ", " +
                  counted(m.n_branches, "branch", "branches") + " totaling " +
                  amount(model.total_length) + " µm in length, " + amount(model.total_area) +
                  " µm² in area");
  std::string points = counted(m.n_tree_points, "tree point", "tree points");
  if (options.output_syntax == OutputSyntax::swc) {
    lines.push_back(points + " written as SWC");
    return lines;
  }
  const std::string syntax(name_of(options.output_syntax).title);
  lines.push_back(points + " translated to " + counted(model.n_segments, "segment", "segments") +
                  " (" + syntax + ")");
  switch (shading_of(options)) {
    case Shading::sections:
      lines.back().append("; sections in alternating shades");
      break;
    case Shading::intervals:
      lines.back().append("; intervals in alternating shades");
      break;
    case Shading::none:
      break;
  }
  return lines;
}

}  // namespace

CellDrawing cell_drawing(const Morphology& m, const Model& model, const Options& options) {
  CellDrawing d;
  d.title = m.input_name;
  if (!options.label.empty()) d.title.append(" ").append(options.label);
  d.info_lines = totals(m, model, options);
  d.soma = soma_of(m, options.view);
  const Shading shading = shading_of(options);
  const double finest = shading == Shading::intervals ? finest_interval(m) : 0.0;
  std::size_t k = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    d.neurites.push_back(neurite_of(m, root, m.neurite_type(k++), model, shading, finest));
  });
  d.view = options.view;
  d.shade_sections = shading != Shading::none;
  return d;
}

}  // namespace arborix
