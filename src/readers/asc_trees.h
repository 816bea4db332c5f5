// Where the ASC parser puts the points of its trees.
#pragma once

#include <vector>

#include "morph/morphology.h"
#include "morph/tree_builder.h"
#include "output/swc_cell.h"
#include "util/vocabulary.h"

namespace arborix {

// A point is known by the handle that adding
// it gave; kNoPoint is none.
constexpr int kNoPoint = -1;

class TreeSink {
 public:
  virtual ~TreeSink() = default;
  virtual void start_tree() = 0;
  // Adds a point below `parent` (kNoPoint for the first point of a tree) and gives its handle.
  // A point's continuations come in order.
  virtual int point(const DiamPoint& p, int parent, int line) = 0;
  // The last point of a branch read to its end, whose continuations are then all known.
  virtual void end_branch(int last) = 0;
  virtual void end_tree(NeuriteType type) = 0;
};

// The trees as the record keeps them.
class CellTrees final : public TreeSink {
 public:
  explicit CellTrees(std::vector<SwcNeurite>& neurites) : neurites_(neurites) {}

  void start_tree() override { points_ = &neurites_.emplace_back().points; }
  int point(const DiamPoint& p, int parent, int line) override {
    points_->push_back({p.at, p.diam, parent, line});
    return static_cast<int>(points_->size() - 1);
  }
  void end_branch(int /*last*/) override {}
  void end_tree(NeuriteType type) override { neurites_.back().type = type; }

 private:
  std::vector<SwcNeurite>& neurites_;
  std::vector<SwcNeuritePoint>* points_ = nullptr;
};

// The trees of the morphology while they are read, as morphology_from_imported builds them
// from the record. A tree's first point becomes its root once it has a continuation (a tree of
// one point is left out). Continuations come one by one: the second is a branch, and a third
// or later one slips a zero-length copy in below the point that takes the two it had, which
// gives the copies that are made ahead when the count is known, in the same places.
class MorphologyTrees final : public TreeSink {
 public:
  explicit MorphologyTrees(Morphology& m) : m_(m), trees_(m) {}

  void start_tree() override {
    root_ = nullptr;
    roots_before_ = trees_.roots();
  }
  int point(const DiamPoint& p, int parent, int line) override;
  void end_branch(int last) override;
  void end_tree(NeuriteType type) override;
  void finish() { trees_.finish(); }

 private:
  static constexpr int kRoot = -2;  // the handle of a tree's first point

  TreePoint& point_of(int handle) const;
  void make_room(TreePoint& p);

  Morphology& m_;
  TreeBuilder trees_;
  DiamPoint first_;  // of the tree being read
  TreePoint* root_ = nullptr;
  int roots_before_ = 0;
  int number_ = 1;
};

}  // namespace arborix
