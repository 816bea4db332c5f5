#include "readers/swc_soma.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace arborix {
namespace {

// The soma points as a tree of their own, each known by its index in id order.
struct SomaTree {
  std::vector<int> positions;    // in id order
  std::vector<int> parents;      // indices, or -1
  std::vector<int> child_start;  // children of i: child_list[child_start[i] .. child_start[i + 1])
  std::vector<int> child_list;   // ascending

  int size() const { return static_cast<int>(positions.size()); }
};

// `soma`: the positions of the soma points in id order. A soma point's parent is one too.
SomaTree soma_tree(const SwcTable& table, const std::vector<int>& soma) {
  SomaTree tree{soma, std::vector<int>(soma.size(), -1), std::vector<int>(soma.size() + 1, 0), {}};
  struct Entry {
    int pos;
    int index;
  };
  std::vector<Entry> by_position;
  by_position.reserve(soma.size());
  for (int i = 0; i < tree.size(); ++i) by_position.push_back({soma[ix(i)], i});
  std::sort(by_position.begin(), by_position.end(),
            [](const Entry& a, const Entry& b) { return a.pos < b.pos; });
  for (int i = 0; i < tree.size(); ++i) {
    const int parent = table.parents[ix(soma[ix(i)])];
    if (parent < 0) continue;
    const auto found = std::lower_bound(by_position.begin(), by_position.end(), parent,
                                        [](const Entry& e, int pos) { return e.pos < pos; });
    tree.parents[ix(i)] = found->index;
    ++tree.child_start[ix(found->index) + 1];
  }
  for (std::size_t i = 1; i < tree.child_start.size(); ++i) {
    tree.child_start[i] += tree.child_start[i - 1];
  }
  tree.child_list.resize(static_cast<std::size_t>(tree.child_start.back()));
  std::vector<int> next(tree.child_start.begin(), tree.child_start.end() - 1);
  for (int i = 0; i < tree.size(); ++i) {
    if (tree.parents[ix(i)] >= 0) tree.child_list[ix(next[ix(tree.parents[ix(i)])]++)] = i;
  }
  return tree;
}

const SwcPlace& place_of(const SwcTable& table, const SomaTree& tree, int i) {
  return table.places[ix(tree.positions[ix(i)])];
}

// A sphere of radius r as a cylinder 2r long and 2r wide along x.
std::vector<DiamPoint> sphere_points(const SwcTable& table, int centre, std::string_view name) {
  const double r = table.places[ix(centre)].radius;
  const Point3 c = table.places[ix(centre)].at;
  if (!std::isfinite(c.x - r) || !std::isfinite(c.x + r)) {
    throw input_line_error(name,
                           "soma point " + std::to_string(table.points[ix(centre)].id) +
                               " reaches beyond the largest number",
                           table.points[ix(centre)].line);
  }
  return {{{c.x - r, c.y, c.z}, 2 * r}, {c, 2 * r}, {{c.x + r, c.y, c.z}, 2 * r}};
}

// Three soma points, one the parent of the two others, which sit at about ±r from it: the
// index of that centre point, or -1.
int three_point_centre(const SwcTable& table, const SomaTree& tree) {
  if (tree.size() != 3) return -1;
  for (int c = 0; c < 3; ++c) {
    const int a = (c + 1) % 3;
    const int b = (c + 2) % 3;
    if (tree.parents[ix(a)] != c || tree.parents[ix(b)] != c) continue;
    const SwcPlace& centre = place_of(table, tree, c);
    const Point3 pa = place_of(table, tree, a).at;
    const Point3 pb = place_of(table, tree, b).at;
    const double r = std::fabs(centre.radius);
    const double slack = 0.1 * r;
    const bool about_r = std::fabs(distance(pa, centre.at) - r) <= slack &&
                         std::fabs(distance(pb, centre.at) - r) <= slack &&
                         std::fabs(distance(pa, pb) - 2 * r) <= 2 * slack;
    return about_r ? c : -1;
  }
  return -1;
}

// Path lengths compare by summed distance, then by the number of steps, so that a path
// through coincident points still takes them all.
struct Reach {
  double length{};
  int steps{};
};

bool longer(Reach a, Reach b) {
  return a.length > b.length || (a.length == b.length && a.steps > b.steps);
}

// The soma point farthest from `from` within its soma tree, with the predecessor of every
// point of that tree on the way from `from` in `came_from`.
int farthest_soma_point(const SwcTable& table, const SomaTree& tree, int from,
                        std::vector<int>& came_from, Reach& reach) {
  struct Step {
    int i;
    Reach reach;
  };
  std::vector<Step> stack{{from, {}}};
  came_from[ix(from)] = -1;
  int farthest = from;
  reach = {};
  const auto visit = [&](int next, const Step& here) {
    if (next < 0 || next == came_from[ix(here.i)]) return;
    came_from[ix(next)] = here.i;
    const double step = distance(place_of(table, tree, here.i).at, place_of(table, tree, next).at);
    stack.push_back({next, {here.reach.length + step, here.reach.steps + 1}});
  };
  while (!stack.empty()) {
    const Step here = stack.back();
    stack.pop_back();
    if (longer(here.reach, reach)) {
      farthest = here.i;
      reach = here.reach;
    }
    visit(tree.parents[ix(here.i)], here);
    for (int c = tree.child_start[ix(here.i)]; c < tree.child_start[ix(here.i) + 1]; ++c) {
      visit(tree.child_list[ix(c)], here);
    }
  }
  return farthest;
}

// The longest path through the soma points, end to end, starting at the end with the lower
// id. Each soma tree is measured from both ends of its own longest path.
std::vector<int> longest_soma_path(const SwcTable& table, const SomaTree& tree) {
  std::vector<int> came_from(tree.positions.size(), -1);
  Reach best;
  int best_from = -1;
  int best_to = -1;
  for (int root = 0; root < tree.size(); ++root) {
    if (tree.parents[ix(root)] >= 0) continue;
    Reach reach;
    const int end = farthest_soma_point(table, tree, root, came_from, reach);
    const int other_end = farthest_soma_point(table, tree, end, came_from, reach);
    if (best_from < 0 || longer(reach, best)) {
      best = reach;
      best_from = end;
      best_to = other_end;
    }
  }
  std::vector<int> path;
  for (int i = best_to; i >= 0; i = came_from[ix(i)]) {
    path.push_back(i);
    if (i == best_from) break;
  }
  // The indices follow the ids.
  if (path.front() > path.back()) std::reverse(path.begin(), path.end());
  return path;
}

// No membrane: every piece between adjacent points has no width, or no length and no taper.
bool has_zero_size(const std::vector<DiamPoint>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double a = std::fabs(points[i - 1].diam);
    const double b = std::fabs(points[i].diam);
    if (a + b > 0 && (distance(points[i - 1].at, points[i].at) > 0 || a != b)) return false;
  }
  return true;
}

void warn_left_out(const SwcTable& table, const SomaTree& tree, std::vector<int> path,
                   const ReadContext& context) {
  std::sort(path.begin(), path.end());
  int first_line = INT_MAX;
  for (int i = 0; i < tree.size(); ++i) {
    if (!std::binary_search(path.begin(), path.end(), i)) {
      first_line = std::min(first_line, table.points[ix(tree.positions[ix(i)])].line);
    }
  }
  const std::size_t off = tree.positions.size() - path.size();
  const std::string line = std::to_string(first_line);
  warn_about_input(context, off == 1 ? "the soma point in line " + line +
                                           " is off the longest path through the soma and is "
                                           "left out of the soma"
                                     : std::to_string(off) +
                                           " soma points off the longest path through the soma "
                                           "(the first in line " +
                                           line + ") are left out of the soma");
}

ImportedSoma soma_from(const SwcTable& table, const SomaTree& tree, const ReadContext& context) {
  const std::string_view name = context.input_name;
  ImportedSoma built;
  if (tree.size() == 0) return built;
  if (const int centre = three_point_centre(table, tree); centre >= 0) {
    built.points = sphere_points(table, tree.positions[ix(centre)], name);
    built.note = "from the three-point soma";
  } else {
    const std::vector<int> path = longest_soma_path(table, tree);
    if (path.size() < tree.positions.size()) warn_left_out(table, tree, path, context);
    if (path.size() == 1) {
      built.points = sphere_points(table, tree.positions[ix(path.front())], name);
      built.note = "from 1 soma point";
    } else {
      for (const int i : path) {
        const SwcPlace& place = place_of(table, tree, i);
        built.points.push_back({place.at, 2 * place.radius});
      }
      built.note = "from a path through " + std::to_string(path.size()) + " of " +
                   std::to_string(tree.positions.size()) + " soma points";
    }
  }
  if (has_zero_size(built.points)) built = {};
  return built;
}

}  // namespace

ImportedSoma swc_soma(SwcTable& table, const std::vector<int>& soma, const ReadContext& context) {
  ImportedSoma built = soma_from(table, soma_tree(table, soma), context);
  for (const int pos : soma) table.places.release(ix(pos));
  return built;
}

}  // namespace arborix
