// The walk through an SWC file's trees: each point's place, depth first from the roots with
// children in ascending id order, so that a subtree is one run of places.
#pragma once

#include <string_view>
#include <vector>

#include "readers/swc_table.h"

namespace arborix {

// The places of a subtree: first..end - 1.
struct Run {
  int first;
  int end;
};

// Every point that a root leads to, depth first with children in ascending id order, so
// that each subtree is one run of places.
struct Walk {
  std::vector<int> order;      // the position at each place; empty when it is the place
  SwcColumn<int> parent_rank;  // for each place: its parent's place, or -1
  std::vector<Run> neurites;   // of the primary neurites, in the order of their first ids
  std::vector<int> soma;       // positions of the soma points, in id order

  int position(int place) const { return order.empty() ? place : order[ix(place)]; }
  int places() const { return static_cast<int>(parent_rank.size()); }
};

// The walk of the table's trees, with its soma points and the first place of each primary
// neurite: a point is a soma point when it and all its ancestors have type 1, and a primary
// neurite starts at every other point whose parent is a soma point or that has none. The ids
// of a file not in walk order are indexed, checked and resolved first (a repeated id, an
// undefined parent and a cycle are errors). The table's parents are kept for the soma.
Walk walk_trees(SwcTable& table, std::string_view input_name);

// Takes the table's parents when the walk is the file, and finds where each neurite ends.
void finish_walk(Walk& walk, SwcTable& table);

}  // namespace arborix
