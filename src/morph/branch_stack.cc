/*
 * Hands tree points back last in, first out, so the branch point parked most recently is resumed
 * first. All functions work on the one vector behind stack(), which only borrows its pointers;
 * read_neuron empties it before each cell.
 */
#include "morph/branch_stack.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/alloc.h"

namespace arborix {
namespace {

// Outweighs half the capacity up to 60, so the requested capacities run 30, 60, 90, 135.
constexpr std::size_t kGrowth = 30;

std::vector<TreePoint*>& stack() {
  static std::vector<TreePoint*> entries;
  return entries;
}

}  // namespace

void reset_branch_stack() {
  stack().clear();
}

void push_branch(TreePoint* point) {
  auto& entries = stack();
  if (entries.size() == entries.capacity()) {
    // Steps of 30 at first; proportional steps keep deeply nested cells linear.
    const std::size_t capacity = entries.capacity() + std::max(kGrowth, entries.capacity() / 2);
    if (try_grow(entries, "branch stack", [&] { entries.reserve(capacity); }) != 0) end_run(1);
  }
  entries.push_back(point);
}

int pop_branch(TreePoint*& point) {
  auto& entries = stack();
  if (entries.empty()) {
    std::fputs("pop_branch: stack underflow\n", stderr);
    return 1;
  }
  point = entries.back();
  entries.pop_back();
  return 0;
}

int branch_stack_empty() {
  return stack().empty() ? 1 : 0;
}

std::size_t branch_stack_capacity() {
  return stack().capacity();
}

}  // namespace arborix
