// What the translation produces from a morphology: the totals, the segment bound, the time
// stamp, and the KALVEN sections with their point lists or the LORMA tables of paths,
// interval lengths and interval diameters, with each tree point's place in them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "morph/morphology.h"

namespace arborix {

// One translated path: its intervals `first` to `last`, attached at interval `root`
// (0 is the soma).
struct FcbsArg {
  int first{};
  int last{};
  int root{};
};

// Intervals `first` to `last` all have length `dx`.
struct DxInterval {
  int first{};
  int last{};
  double dx{};
};

// Mean diameters of intervals `first` and `last`; those between are linear in the index.
struct DiamInterval {
  int first{};
  int last{};
  double first_diam{};
  double last_diam{};
};

// How a diameter run gives its intervals their diameters: a single interval the mean of
// the two, a pair one each, a longer run one constant or one linear in the index.
enum class DiamRunShape { single, pair, constant, linear };

constexpr DiamRunShape shape_of(const DiamInterval& run) {
  if (run.first == run.last) return DiamRunShape::single;
  if (run.last == run.first + 1) return DiamRunShape::pair;
  return run.first_diam == run.last_diam ? DiamRunShape::constant : DiamRunShape::linear;
}

// The change of a linear run's diameter from one interval to the next.
constexpr double diam_slope(const DiamInterval& run) {
  return (run.last_diam - run.first_diam) / (run.last - run.first);
}

// The diameter of interval i of the run.
constexpr double diameter_at(const DiamInterval& run, int i) {
  switch (shape_of(run)) {
    case DiamRunShape::single:
      return (run.first_diam + run.last_diam) / 2;
    case DiamRunShape::pair:
      return i == run.first ? run.first_diam : run.last_diam;
    case DiamRunShape::constant:
      return run.first_diam;
    case DiamRunShape::linear:
      break;
  }
  return run.first_diam + (i - run.first) * diam_slope(run);
}

struct LormaLists {
  std::vector<FcbsArg> fcbs_args;
  std::vector<DxInterval> dx_intervals;
  std::vector<DiamInterval> diam_intervals;
};

// A point of a section as its data block lists it.
struct XyzdPoint {
  double x{};
  double y{};
  double z{};
  double diam{};
  int spine{};
};

// What the d_lambda rule needs of a section's (or the soma's) points as the model file writes
// them: their length, and the sum over the pieces of each piece's length over the square root
// of its two end diameters added (absolute values).
struct WrittenMeasure {
  double length{};
  double lambda_sum{};
};

struct Section {
  int nseg{};
  double length{};
  double parent_x{};
  int parent{};  // -1 for the primary section
  // The SWC type code of its points (each piece is typed by its distal point), and the
  // region, and so the section list, that the code puts it in.
  int type = 3;
  NeuriteType region = NeuriteType::dendrite;
  WrittenMeasure written{};  // measured only for the d_lambda rule
  // The points stay in the tree store: the start location (first's parent), then first
  // along child links up to last. n_points counts them all.
  const TreePoint* first{};
  const TreePoint* last{};
  std::size_t n_points{};
  // The start location is listed with the diameter of `first` instead of its own.
  bool starts_with_own_diam{};
};

// Calls fn(XyzdPoint) for each point of the section in order. The start location is never
// a spine point: it belongs to the section before.
template <class Fn>
void for_each_xyzd(const Section& section, Fn&& fn) {
  if (section.first == nullptr) return;
  const TreePoint& location = *section.first->parent;
  const double diam = section.starts_with_own_diam ? section.first->diam : location.diam;
  fn(XyzdPoint{location.x, location.y, location.z, diam, 0});
  for (const TreePoint* p = section.first;; p = p->child) {
    fn(XyzdPoint{p->x, p->y, p->z, p->diam, p->spine ? 1 : 0});
    if (p == section.last) return;
  }
}

struct Neurite {
  std::vector<Section> sections;
  std::string name;
};

using Neurites = std::vector<Neurite>;

// Where a tree point lies in the KALVEN sections: on section `section` of neurite
// `neurite` (-1: none, as at a root) at the relative position `x` along it. A point of a
// branch of no length shares the place of the branch's start location.
struct SectionPlace {
  int neurite = -1;
  int section = -1;  // in the neurite's sections
  double x{};        // after two ints that fill one word: a cell has a place per tree point
};

struct Model {
  double total_length{};
  double total_area{};
  int n_neurites{};
  int n_segments{};  // the soma's and the sections'
  int soma_nseg = 1;
  // The segment length bound in effect: the requested bound or the mean length per
  // requested segment, whichever is smaller.
  double max_seg_length{};
  std::string time_stamp;  // the 24-character form and "\n"

  Neurites neurites;  // KALVEN output
  LormaLists lorma;   // LORMA and MULTI output

  // Side tables keyed by TreePoint::index; empty for the output family that has none.
  std::vector<SectionPlace> section_places;  // KALVEN, kept for a drawing shaded by sections
  std::vector<int> lorma_indices;            // LORMA and MULTI

  SectionPlace section_place(const TreePoint& p) const {
    return p.index < section_places.size() ? section_places[p.index] : SectionPlace{};
  }
  int lorma_index(const TreePoint& p) const {
    return p.index < lorma_indices.size() ? lorma_indices[p.index] : 0;
  }
};

}  // namespace arborix
