/*
 * Grows linked trees in a Morphology from points delivered one at a time. Each new point hangs
 * below current_ and then becomes current_; push_branch parks a branch point, and end_branch
 * returns to the one parked last. Points live in the morphology's tree_store and are linked by raw
 * pointers, so they must stay in place as it grows. finish has to come last, as it copies the
 * counts out.
 */
#include "morph/tree_builder.h"

#include <algorithm>
#include <cmath>

#include "util/alloc.h"

namespace arborix {
namespace {

// The capacities asked for run 30, 60, 90 and then 135, since half of 90 exceeds this step.
constexpr std::size_t kStackGrowth = 30;

}  // namespace

TreePoint& TreeBuilder::make_point() {
  TreePoint* point = nullptr;
  if (try_allocate("allocate_bytes", "new tree point",
                   [&] { point = &m_.tree_store.emplace_back(); }) != 0) {
    end_run(1);
  }
  return *point;
}

void TreeBuilder::root(int point_number, Point3 at, double diam) {
  TreePoint& root = make_point();
  ++n_tree_points_;
  ++n_roots_;
  if (m_.trees != nullptr) {
    last_root_->branch = &root;
  } else {
    m_.trees = &root;
  }
  last_root_ = &root;
  current_ = &root;
  root.x = at.x;
  root.y = at.y;
  root.z = at.z;
  root.diam = diam;
  root.point_number = point_number;
}

void TreeBuilder::child(int point_number, Point3 at, double diam) {
  if (current_->parent == nullptr && current_->child != nullptr) {
    const TreePoint& taken = *current_;
    root(taken.point_number, taken.at(), taken.diam);
    // root() has counted the copy as a point, which is undone here; n_roots_ keeps its increment.
    --n_tree_points_;
    current_->copy = true;
  }
  TreePoint& point = make_point();
  ++n_tree_points_;
  if (current_->child == nullptr) {
    current_->child = &point;
  } else {
    // Any earlier side branch would be overwritten, so a further continuation needs copy_child
    // first.
    current_->branch = &point;
  }
  point.parent = current_;
  current_ = &point;
  point.x = at.x;
  point.y = at.y;
  point.z = at.z;
  point.diam = std::fabs(diam);
  point.point_number = point_number;
  point.length = distance(point.parent->at(), at);
  point.spine = diam < 0;
}

void TreeBuilder::copy_child() {
  const TreePoint& from = *current_;
  child(from.point_number, from.at(), from.diam);
  --n_tree_points_;
  current_->copy = true;
}

void TreeBuilder::push_branch() {
  if (stack_.size() == stack_.capacity()) {
    // Steps of 30 at first; proportional steps keep deeply nested cells linear.
    const std::size_t capacity = stack_.capacity() + std::max(kStackGrowth, stack_.capacity() / 2);
    if (try_grow(stack_, "branch stack", [&] { stack_.reserve(capacity); }) != 0) end_run(1);
  }
  stack_.push_back(current_);
}

bool TreeBuilder::end_branch() {
  // Counted even when the stack is empty, so the last branch of a tree is included.
  ++n_end_points_;
  if (stack_.empty()) return true;
  current_ = stack_.back();
  stack_.pop_back();
  return false;
}

void TreeBuilder::finish() {
  m_.n_tree_points = n_tree_points_;
  m_.n_branches = n_end_points_;
}

}  // namespace arborix
