/*
 * Drives a TreeBuilder by hand and follows the links it leaves in the Morphology. The builder
 * keeps a current point to which the next child is attached, and a stack of parked branch points
 * to which the end of a branch returns. A point's first child hangs on `child`, while `branch`
 * leads to a sibling line or, from a root, to the next root. The last tests cover the circular
 * soma outline and the list of soma points.
 */
#include "morph/tree_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "morph/soma.h"

namespace arborix {
namespace {

TEST(TreeBuilder, RootsChainThroughBranchInOrderOfCreation) {
  Morphology m;
  TreeBuilder trees(m);
  for (int n = 1; n <= 3; ++n) trees.root(n, {double(n), 0, 0}, -2.5);
  const TreePoint* first = m.trees;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->point_number, 1);
  EXPECT_EQ(first->branch->point_number, 2);
  EXPECT_EQ(first->branch->branch->point_number, 3);
  EXPECT_EQ(first->branch->branch, trees.current());
  // A root keeps its diameter as given and is no spine point.
  EXPECT_EQ(first->diam, -2.5);
  EXPECT_FALSE(first->spine);
  EXPECT_EQ(first->length, 0.0);
  // The index counts from 0, so the second root has index 1 and point number 2.
  EXPECT_EQ(first->branch->index, 1u);
  EXPECT_EQ(trees.roots(), 3);
}

TEST(TreeBuilder, ChildPointsLinkMeasureAndMarkSpines) {
  Morphology m;
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 2);
  TreePoint* root = trees.current();
  // Length is measured from the parent: 3 and 4 give 5 here, and the next point lies 12 from this
  // one, not 13 from the root.
  trees.child(2, {3, 4, 0}, 2);
  // Below a root, the minus sign marks a spine point and is dropped from the stored diameter.
  trees.child(3, {3, 4, 12}, -2.5);
  TreePoint* spine = trees.current();
  EXPECT_EQ(root->child->child, spine);
  EXPECT_EQ(spine->diam, 2.5);
  EXPECT_TRUE(spine->spine);
  EXPECT_EQ(spine->length, 12.0);

  TreePoint* p2 = root->child;
  // The next child is measured from p2, so z from 0 to -5 gives 5; from the spine point at z = 12
  // it would be 17.
  trees.resume_at(p2);
  trees.child(4, {3, 4, -5}, 0.0);
  EXPECT_EQ(p2->child, spine);  // the first child stays
  EXPECT_EQ(p2->branch, trees.current());
  EXPECT_FALSE(trees.current()->spine);  // zero is not negative
  EXPECT_EQ(trees.current()->length, 5.0);
}

// The end of a branch returns to the branch point parked last; the tree is done when none
// is left. Every point counts, every end point ends a branch.
TEST(TreeBuilder, BranchesEndAtTheLastParkedPoint) {
  Morphology m;
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 1);
  trees.child(2, {1, 0, 0}, 1);
  trees.push_branch();
  // False means a parked point was left and is current again; true means the stack was already
  // empty.
  EXPECT_FALSE(trees.end_point(3, {2, 0, 0}, 1));
  EXPECT_EQ(trees.current()->point_number, 2);
  EXPECT_TRUE(trees.end_point(4, {1, 1, 0}, 1));
  trees.finish();
  EXPECT_EQ(m.n_tree_points, 4);
  EXPECT_EQ(m.n_branches, 2);
  const TreePoint& p2 = *m.trees->child;
  EXPECT_EQ(p2.child->point_number, 3);
  EXPECT_EQ(p2.branch->point_number, 4);
}

// A point below a root whose child is taken starts a copy of the root: a second neurite
// from the same place, which is no tree point.
TEST(TreeBuilder, SecondChildOfARootStartsACopyOfIt) {
  Morphology m;
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 2);
  // The root itself is parked. Its `branch` is the link to the next root, so a second child cannot
  // hang there as it does on other points.
  trees.push_branch();
  EXPECT_FALSE(trees.end_point(2, {1, 0, 0}, 1));
  EXPECT_TRUE(trees.end_point(3, {0, 1, 0}, 1));
  trees.finish();
  const TreePoint* copy = m.trees->branch;
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->copy);
  EXPECT_EQ(copy->point_number, 1);
  EXPECT_EQ(copy->diam, 2);
  EXPECT_EQ(copy->child->point_number, 3);
  EXPECT_EQ(m.trees->child->point_number, 2);
  EXPECT_EQ(m.n_tree_points, 3);
  EXPECT_EQ(trees.roots(), 2);
}

TEST(TreeBuilder, CopyChildIsAZeroLengthPointThatIsNotCounted) {
  Morphology m;
  TreeBuilder trees(m);
  trees.root(1, {0, 0, 0}, 2);
  trees.child(2, {1, 0, 0}, -1);
  trees.copy_child();
  const TreePoint& copy = *trees.current();
  EXPECT_TRUE(copy.copy);
  EXPECT_EQ(copy.length, 0.0);
  EXPECT_EQ(copy.point_number, 2);
  EXPECT_EQ(copy.diam, 1);
  EXPECT_EQ(trees.tree_points(), 2);
}

TEST(TreeBuilder, BranchStackGrowsByThirtyAndPopsInReverse) {
  Morphology m;
  TreeBuilder trees(m);
  trees.root(0, {}, 1);
  std::vector<TreePoint*> pushed;
  for (int i = 1; i <= 31; ++i) {
    trees.child(i, {double(i), 0, 0}, 1);
    trees.push_branch();
    pushed.push_back(trees.current());
    // The 30th push fills the first step and the 31st has to grow the stack without losing the
    // parked points.
    if (i == 30) {
      EXPECT_GE(trees.branch_stack_capacity(), 30u);
    }
  }
  EXPECT_GE(trees.branch_stack_capacity(), 31u);
  for (int i = 30; i >= 0; --i) {
    EXPECT_FALSE(trees.end_branch());
    EXPECT_EQ(trees.current(), pushed[static_cast<std::size_t>(i)]);
  }
  // The pop that empties the stack still returned false; only a call that finds it empty returns
  // true.
  EXPECT_TRUE(trees.branch_stack_empty());
  EXPECT_TRUE(trees.end_branch());
}

// Needs a closed ring and a start that is not null. Testing after the step lets a ring of one
// point give one number.
std::vector<int> walk(const OutlinePoint* start, bool backwards) {
  std::vector<int> numbers;
  const OutlinePoint* p = start;
  do {
    numbers.push_back(p->point_number);
    p = backwards ? p->prev : p->next;
  } while (p != start);
  return numbers;
}

TEST(OutlineRing, Orders) {
  OutlineRing ring;
  for (int n = 1; n <= 3; ++n) add_outline_point(ring, n, n, 0, 0);
  ASSERT_FALSE(ring.empty());
  EXPECT_EQ(ring.handle->point_number, 1);
  // The handle stays on the first point, and `prev`, not `next`, leads through the points in the
  // order they were added.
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

TEST(SomaPoints, KeepTheirOrder) {
  Morphology m;
  // The factors differ by field, so swapped coordinates would show: point 2 has y = 4, point 1 has
  // diameter 4.
  for (int i = 0; i < 3; ++i) add_soma_point(m, {double(i), 2.0 * i, 3.0 * i, 4.0 * i});
  ASSERT_EQ(m.n_soma_points(), 3);
  EXPECT_EQ(m.soma_points[2].y, 4.0);
  EXPECT_EQ(m.soma_points[1].diam, 4.0);
}

}  // namespace
}  // namespace arborix
