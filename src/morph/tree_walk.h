// The walk that the listings, the drawings and the LORMA numbering share: a path from its
// first point along child links, then, from its terminal point back to its first point,
// the subtree of every side branch met on the way. An explicit stack keeps the order of
// the recursive description without a call per nesting level.
#pragma once

#include <vector>

namespace arborix {

// open(first, context, terminal) handles the path from `first` and sets its terminal
// point; a non-zero result ends the walk with it. back(q, context) is called for every
// point q on the way back, nearest the terminal point first; it may update the path's
// context and returns the context for q's side branch (used only when q has one).
template <class Point, class Context, class Open, class Back>
int walk_paths(Point* start, Context context, Open&& open, Back&& back) {
  struct Walk {
    Point* first;
    Point* next;  // the next point on the way back; null once `first` is passed
    Context context;
  };
  std::vector<Walk> walks;
  Point* terminal = nullptr;
  if (const int status = open(start, context, terminal)) return status;
  walks.push_back({start, terminal, context});
  while (!walks.empty()) {
    Walk& walk = walks.back();
    Point* q = walk.next;
    if (q == nullptr) {
      walks.pop_back();
      continue;
    }
    walk.next = q == walk.first ? nullptr : q->parent;
    Context side = back(q, walk.context);
    if (q->branch == nullptr) continue;
    if (const int status = open(q->branch, side, terminal)) return status;
    walks.push_back({q->branch, terminal, side});
  }
  return 0;
}

}  // namespace arborix
