/*
 * Links new points into a Neuron's trees, soma list and outline ring, whose stores own them. The
 * caller's `current` and `last_root` carry the position between calls: a root sets both, a child
 * moves only `current`. To start a side branch, the caller first sets `current` back to an earlier
 * point.
 */
#include "morph/builders.h"

#include <cmath>

#include "util/alloc.h"

namespace arborix {
namespace {

TreePoint* make_point(Neuron& neuron) {
  TreePoint* point = nullptr;
  try_allocate("allocate_bytes", "new tree point",
               [&] { point = &neuron.tree_store.emplace_back(); });
  return point;
}

}  // namespace

int new_tree_root(Neuron& neuron, int point_number, TreePoint*& current, TreePoint*& last_root,
                  double x, double y, double z, double diam) {
  TreePoint* root = make_point(neuron);
  if (root == nullptr) return 1;
  if (neuron.trees != nullptr) {
    last_root->branch = root;
  } else {
    neuron.trees = root;
  }
  last_root = root;
  current = root;
  root->x = x;
  root->y = y;
  root->z = z;
  root->diam = diam;
  root->point_number = point_number;
  return 0;
}

int new_child_point(Neuron& neuron, int point_number, TreePoint*& current, double x, double y,
                    double z, double diam) {
  TreePoint* point = make_point(neuron);
  if (point == nullptr) return 1;
  // A point has two links for what follows it, so at most two points may be attached here; a third
  // would replace the second.
  if (current->child == nullptr) {
    current->child = point;
  } else {
    current->branch = point;
  }
  point->parent = current;
  current = point;
  point->x = x;
  point->y = y;
  point->z = z;
  point->diam = std::fabs(diam);
  point->point_number = point_number;
  const TreePoint& parent = *point->parent;
  point->length = distance(parent.x, x, parent.y, y, parent.z, z);
  if (diam < 0) point->point_type = "SB";
  return 0;
}

// Arguments pair up by axis, not by point: distance(0, 3, 0, 4, 0, 0) is 5.
double distance(double x1, double x2, double y1, double y2, double z1, double z2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

void add_soma_point(Neuron& neuron, double x, double y, double z, double diam) {
  append_or_end(neuron.soma_points, SomaPoint{x, y, z, diam}, "soma 3D list");
  neuron.n_soma_points = static_cast<int>(neuron.soma_points.size());
}

void add_outline_point(OutlineRing& ring, int point_number, double x, double y, double z) {
  OutlinePoint* point = nullptr;
  if (try_allocate("allocate_bytes", "soma outline", [&] { point = &ring.store.emplace_back(); }) !=
      0) {
    end_run(1);
  }
  point->point_number = point_number;
  point->x = x;
  point->y = y;
  point->z = z;
  if (ring.handle == nullptr) {
    point->prev = point;
    point->next = point;
    ring.handle = point;
    return;
  }
  OutlinePoint* first = ring.handle;
  // Inserts between the first point and its `next`: adding 1, 2, 3 gives 1, 3, 2 along `next` and
  // 1, 2, 3 along `prev`. first->next is changed last because the steps before it still need the
  // old neighbour.
  point->prev = first;
  point->next = first->next;
  first->next->prev = point;
  first->next = point;
}

void free_outline(OutlineRing& ring) {
  ring.store.clear();
  ring.store.shrink_to_fit();
  // empty() looks at the handle alone, which would otherwise point at a destroyed element.
  ring.handle = nullptr;
}

}  // namespace arborix
