// What the translation produces: KALVEN sections with their point lists, or the LORMA
// tables of paths, interval lengths and interval diameters.
#pragma once

#include <string>
#include <vector>

namespace arborix {

// One translated path: its intervals `first` to `last`, attached at interval `root`
// (0 is the soma).
struct FcbsArg {
  int first = 0;
  int last = 0;
  int root = 0;
};

// Intervals `first` to `last` all have length `dx`.
struct DxInterval {
  int first = 0;
  int last = 0;
  double dx = 0.0;
};

// Mean diameters of intervals `first` and `last`; those between are linear in the index.
struct DiamInterval {
  int first = 0;
  int last = 0;
  double first_diam = 0.0;
  double last_diam = 0.0;
};

struct LormaLists {
  std::vector<FcbsArg> fcbs_args;
  std::vector<DxInterval> dx_intervals;
  std::vector<DiamInterval> diam_intervals;
};

struct XyzdPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double diam = 0.0;
  int spine = 0;
};

struct Section {
  int nseg = 0;
  double length = 0.0;
  double parent_x = 0.0;
  int parent = 0;               // -1 for the primary section
  std::vector<XyzdPoint> xyzd;  // the start location, then each point of the section
};

struct Neurite {
  std::vector<Section> sections;
  std::string name;
};

using Neurites = std::vector<Neurite>;

}  // namespace arborix
