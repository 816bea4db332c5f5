// Where the ASC parser puts the points of its trees: the trees of the morphology, built while
// they are read.
#pragma once

#include "morph/morphology.h"
#include "morph/tree_builder.h"
#include "util/vocabulary.h"

namespace arborix {

// A point is known by the handle that adding it gave; kNoPoint is none.
constexpr int kNoPoint = -1;

// The trees built as ImportedTrees builds them when every point's count of children is known
// ahead. A tree's first point becomes its root once it has a continuation (a tree of one
// point is left out). Continuations come one by one: the second is a branch, and a third or
// later one slips a zero-length copy in below the point that takes the two it had, which
// gives the copies that are made ahead when the count is known, in the same places.
class AscTrees {
 public:
  explicit AscTrees(Morphology& m) : m_(m), trees_(m) {}

  void start_tree() {
    root_ = nullptr;
    roots_before_ = trees_.roots();
  }
  // Adds a point below `parent` (kNoPoint for the first point of a tree) and gives its handle.
  // A point's continuations come in order.
  int point(const DiamPoint& p, int parent);
  // The last point of a branch read to its end, whose continuations are then all known.
  void end_branch(int last);
  void end_tree(NeuriteType type);
  void finish() { trees_.finish(); }

 private:
  static constexpr int kRoot = -2;  // the handle of a tree's first point

  TreePoint& point_of(int handle) const;
  void make_room(TreePoint& p);

  Morphology& m_;
  TreeBuilder trees_;
  DiamPoint first_;  // of the tree being read
  TreePoint* root_{};
  int roots_before_{};
  int number_ = 1;
};

}  // namespace arborix
