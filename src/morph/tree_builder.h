// How the readers grow the trees of a morphology: one builder per reading, owning the
// current point, the last root, the stack of open branch points and the counts.
#pragma once

#include <cstddef>
#include <vector>

#include "morph/morphology.h"

namespace arborix {

class TreeBuilder {
 public:
  explicit TreeBuilder(Morphology& morphology) : m_(morphology) {}

  // Starts a new tree: the root is linked after the last root (or becomes `trees`) and
  // becomes current. The diameter is kept as given.
  void root(int point_number, Point3 at, double diam);

  // Attaches a point to the current one (as `child`, or as `branch` when the child is
  // taken) and makes it current. A negative diameter marks a spine point and is stored
  // positive. A root's `branch` chains the roots, so a point for a root whose child is
  // taken starts a copy of that root (same place, diameter and number) as a new tree and
  // hangs below it.
  void child(int point_number, Point3 at, double diam);

  // A zero-length copy of the current point below it, which becomes current: it carries
  // one more side branch where a point has more than two continuations.
  void copy_child();

  // An end point: a child that ends the branch (see end_branch). True when the tree is
  // complete.
  bool end_point(int point_number, Point3 at, double diam) {
    child(point_number, at, diam);
    return end_branch();
  }

  // The current point is a branch point: its side branch comes once this branch ends.
  void push_branch();

  // Ends the branch at the current point: the branch point parked last becomes current.
  // True when none is left, that is, the tree is complete.
  bool end_branch();

  TreePoint* current() const { return current_; }
  // Continues at an earlier point, for a reader that names each point's parent.
  void resume_at(TreePoint* point) { current_ = point; }
  bool branch_stack_empty() const { return stack_.empty(); }
  std::size_t branch_stack_capacity() const { return stack_.capacity(); }

  // The readers' counts: every point made (copies aside) and every branch ended.
  int tree_points() const { return n_tree_points_; }
  int end_points() const { return n_end_points_; }
  int roots() const { return n_roots_; }

  // Writes the counts into the morphology.
  void finish();

 private:
  TreePoint& make_point();

  Morphology& m_;
  TreePoint* current_{};
  TreePoint* last_root_{};
  std::vector<TreePoint*> stack_;
  int n_tree_points_{};
  int n_end_points_{};
  int n_roots_{};
};

}  // namespace arborix
