/*
 * Checks the functions that grow a neuron point by point, and the stack of branch points. The tree
 * builders take current and last_root by reference and move them on, so the order of calls shapes
 * the tree. The outline is a closed ring of linked points. The branch stack is shared state and
 * not an object passed in, so its tests reset it first.
 */
#include "morph/builders.h"

#include <gtest/gtest.h>

#include <vector>

#include "morph/branch_stack.h"
#include "support/test_support.h"

namespace arborix {
namespace {

TEST(Builders, RootsChainThroughBranchInOrderOfCreation) {
  Neuron neuron;
  TreePoint* current = nullptr;
  TreePoint* last_root = nullptr;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(new_tree_root(neuron, n, current, last_root, n, 0, 0, -2.5), 0);
  }
  const TreePoint* first = neuron.trees;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->point_number, 1);
  EXPECT_EQ(first->branch->point_number, 2);
  EXPECT_EQ(first->branch->branch->point_number, 3);
  EXPECT_EQ(first->branch->branch, last_root);
  EXPECT_EQ(current, last_root);
  // A root keeps its diameter as given and is no spine point.
  EXPECT_EQ(first->diam, -2.5);
  EXPECT_EQ(first->point_type, "");
  EXPECT_EQ(first->length, 0.0);
}

TEST(Builders, ChildPointsLinkMeasureAndMarkSpines) {
  Neuron neuron;
  TreePoint* current = nullptr;
  TreePoint* last_root = nullptr;
  ASSERT_EQ(new_tree_root(neuron, 1, current, last_root, 0, 0, 0, 2), 0);
  TreePoint* root = current;
  // The distance to the root is that of a 3-4-5 triangle. The negative diameter is stored as 2.5,
  // and its sign survives as the type SB.
  ASSERT_EQ(new_child_point(neuron, 2, current, 3, 4, 0, -2.5), 0);
  TreePoint* first = current;
  EXPECT_EQ(root->child, first);
  EXPECT_EQ(first->parent, root);
  EXPECT_EQ(first->diam, 2.5);
  EXPECT_EQ(first->point_type, "SB");
  EXPECT_EQ(first->length, 5.0);

  // Going back to the root forks the tree: child is taken, so the new point goes into branch, the
  // same link that joins roots in the test above.
  current = root;
  ASSERT_EQ(new_child_point(neuron, 3, current, 0, 0, 12, 0.0), 0);
  EXPECT_EQ(root->child, first);  // the first child stays
  EXPECT_EQ(root->branch, current);
  EXPECT_EQ(current->point_type, "");  // zero is not negative
  EXPECT_EQ(current->length, 12.0);
}

TEST(Builders, SomaPointsKeepTheirOrder) {
  Neuron neuron;
  for (int i = 0; i < 3; ++i) add_soma_point(neuron, i, 2 * i, 3 * i, 4 * i);
  ASSERT_EQ(neuron.n_soma_points, 3);
  ASSERT_EQ(neuron.soma_points.size(), 3u);
  EXPECT_EQ(neuron.soma_points[2].y, 4.0);
  EXPECT_EQ(neuron.soma_points[1].diam, 4.0);
}

std::vector<int> walk(const OutlinePoint* start, bool backwards) {
  std::vector<int> numbers;
  const OutlinePoint* p = start;
  // The end test comes after the step, so a ring of one point gives one number. The start must not
  // be null and the ring must be closed, or the walk would not end.
  do {
    numbers.push_back(p->point_number);
    p = backwards ? p->prev : p->next;
  } while (p != start);
  return numbers;
}

TEST(Builders, OutlineRingOrders) {
  OutlineRing ring;
  for (int n = 1; n <= 3; ++n) add_outline_point(ring, n, n, 0, 0);
  ASSERT_FALSE(ring.empty());
  // The handle stays on the first point. Following prev gives the order of creation, and next
  // gives the reverse.
  EXPECT_EQ(ring.handle->point_number, 1);
  EXPECT_EQ(walk(ring.handle, true), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(walk(ring.handle, false), (std::vector<int>{1, 3, 2}));
  free_outline(ring);
  EXPECT_TRUE(ring.empty());

  add_outline_point(ring, 7, 0, 0, 0);
  EXPECT_EQ(ring.handle->prev, ring.handle);
  EXPECT_EQ(ring.handle->next, ring.handle);
  free_outline(ring);
  EXPECT_TRUE(ring.empty());
  free_outline(ring);  // an empty ring is left alone
}

TEST(BranchStack, GrowsByThirtyAndPopsInReverse) {
  reset_branch_stack();
  // Sized up front, since the stack holds addresses that a growing vector could change.
  std::vector<TreePoint> points(31);
  for (int i = 0; i < 30; ++i) push_branch(&points[i]);
  EXPECT_GE(branch_stack_capacity(), 30u);
  push_branch(&points[30]);
  EXPECT_GE(branch_stack_capacity(), 31u);
  EXPECT_EQ(branch_stack_empty(), 0);
  for (int i = 30; i >= 0; --i) {
    TreePoint* popped = nullptr;
    ASSERT_EQ(pop_branch(popped), 0);
    EXPECT_EQ(popped, &points[i]);
  }
  EXPECT_EQ(branch_stack_empty(), 1);
}

TEST(BranchStack, UnderflowIsReportedAndLeavesTheDestination) {
  reset_branch_stack();
  TreePoint point;
  // Starting from a valid address shows that a failed pop does not set the pointer to null.
  TreePoint* destination = &point;
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] { status = pop_branch(destination); }),
            "pop_branch: stack underflow\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(destination, &point);
}

TEST(BranchStack, ResetKeepsStorage) {
  reset_branch_stack();
  TreePoint point;
  push_branch(&point);
  const std::size_t capacity = branch_stack_capacity();
  reset_branch_stack();
  EXPECT_EQ(branch_stack_empty(), 1);
  EXPECT_EQ(branch_stack_capacity(), capacity);
}

}  // namespace
}  // namespace arborix
