/*
 * Grows a morphology's trees point by point through a TreeBuilder, moving its current point to
 * each parent before adding a child. Handles returned by point() are indices into the tree store,
 * except the sentinel for a tree's first point.
 */
#include "readers/asc_trees.h"

#include <cstdint>

#include "util/alloc.h"

namespace arborix {

TreePoint& AscTrees::point_of(int handle) const {
  TreePoint* const current = trees_.current();
  if (current->index == static_cast<std::uint32_t>(handle)) return *current;
  return m_.tree_store[static_cast<std::size_t>(handle)];
}

// Needs both links set. With children A and B, a third child C gives p -> (copy -> (A, B), C); a
// fourth, D, gives p -> (copy2 -> (copy, C), D).
void AscTrees::make_room(TreePoint& p) {
  TreePoint* const child = p.child;
  TreePoint* const branch = p.branch;
  p.child = p.branch = nullptr;
  trees_.resume_at(&p);
  trees_.copy_child();
  TreePoint& copy = *trees_.current();
  copy.child = child;
  copy.branch = branch;
  child->parent = branch->parent = &copy;
}

int AscTrees::point(const DiamPoint& p, int parent) {
  if (parent == kNoPoint) {
    // Held back until a continuation arrives, so a one-point tree creates no root and uses no
    // number.
    first_ = p;
    return kRoot;
  }
  if (parent == kRoot) {
    if (root_ == nullptr) {
      trees_.root(number_++, first_.at, first_.diam);
      root_ = trees_.current();
    }
    trees_.resume_at(root_);  // a root's later continuations start copies of it (TreeBuilder)
  } else {
    TreePoint& from = point_of(parent);
    if (from.branch != nullptr) make_room(from);
    trees_.resume_at(&from);
  }
  trees_.child(number_++, p.at, p.diam);
  return static_cast<int>(trees_.current()->index);
}

void AscTrees::end_branch(int last) {
  if (last == kRoot) return;
  TreePoint& p = point_of(last);
  // Continuations already hang here, so this is not an end point.
  if (p.child != nullptr) return;
  trees_.resume_at(&p);
  trees_.end_branch();  // an end point, counted; no branch point is parked
}

void AscTrees::end_tree(NeuriteType type) {
  // Copies of the root count as roots too, and each needs its own type entry.
  for (int r = roots_before_; r < trees_.roots(); ++r) {
    append_or_end(m_.neurite_types, type, "neurite types");
  }
}

}  // namespace arborix
