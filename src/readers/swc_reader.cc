#include "readers/swc_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "readers/imported_morphology.h"
#include "readers/swc_table.h"

namespace arborix {
namespace {

enum class Kind : std::uint8_t { soma, axon, dendrite, apical };

Kind kind_of(int type) {
  switch (type) {
    case 1:
      return Kind::soma;
    case 2:
      return Kind::axon;
    case 4:
      return Kind::apical;
    default:
      return Kind::dendrite;
  }
}

NeuriteType neurite_type_of(Kind kind) {
  if (kind == Kind::axon) return NeuriteType::axon;
  if (kind == Kind::apical) return NeuriteType::apical;
  return NeuriteType::dendrite;
}

// Positions, places and indices are ints; the containers count in size_t.
std::size_t ix(int pos) {
  return static_cast<std::size_t>(pos);
}

[[noreturn]] void fail(std::string_view name, std::string_view what, int line) {
  throw input_line_error(name, what, line);
}

void warn(WarningSink& warnings, std::string_view name, std::string_view what) {
  std::string text = "arborix: WARNING: ";
  text += name;
  text += ": ";
  text += what;
  text += '\n';
  warnings.warn(WarningKind::input, text);
}

// ---- ids and the tree they make, for a file not in walk order

struct IdEntry {
  std::int64_t id;
  int pos;
};

// Finds a point by its id: a table when the ids are dense, else a sorted list.
struct IdIndex {
  std::vector<int> by_id;  // positions in ascending id order
  std::int64_t low = 0;
  std::vector<int> slot;        // dense ids: the position of id low + k, or -1
  std::vector<IdEntry> sorted;  // sparse ids: each with its position, ascending

  int find(std::int64_t id) const {
    if (sorted.empty()) {
      const std::int64_t k = id - low;
      return k >= 0 && k < static_cast<std::int64_t>(slot.size())
                 ? slot[static_cast<std::size_t>(k)]
                 : -1;
    }
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), id,
                         [](const IdEntry& e, std::int64_t value) { return e.id < value; });
    return found != sorted.end() && found->id == id ? found->pos : -1;
  }
};

[[noreturn]] void report_repeat(const SwcTable& table, int first, int repeat,
                                std::string_view name) {
  fail(name,
       "point id " + std::to_string(table.points[ix(repeat)].id) + " is repeated (first in line " +
           std::to_string(table.points[ix(first)].line) + ")",
       table.points[ix(repeat)].line);
}

void index_dense_ids(IdIndex& index, const SwcTable& table, std::int64_t high,
                     std::string_view name) {
  index.slot.assign(static_cast<std::size_t>(high - index.low + 1), -1);
  for (int pos = 0; pos < table.size(); ++pos) {
    int& slot = index.slot[static_cast<std::size_t>(table.points[ix(pos)].id - index.low)];
    if (slot >= 0) report_repeat(table, slot, pos, name);
    slot = pos;
  }
  index.by_id.reserve(table.points.size());
  for (const int pos : index.slot) {
    if (pos >= 0) index.by_id.push_back(pos);
  }
}

void index_sparse_ids(IdIndex& index, const SwcTable& table, std::string_view name) {
  auto& ids = index.sorted;
  ids.reserve(table.points.size());
  bool ascending = true;
  for (int pos = 0; pos < table.size(); ++pos) {
    const std::int64_t id = table.points[ix(pos)].id;
    if (!ids.empty() && id <= ids.back().id) ascending = false;
    ids.push_back({id, pos});
  }
  if (!ascending) {
    std::sort(ids.begin(), ids.end(), [](const IdEntry& a, const IdEntry& b) {
      return a.id != b.id ? a.id < b.id : a.pos < b.pos;
    });
    // Of all repeats, the one met first in the file, with the first line of its id.
    int repeat = -1;
    int first = -1;
    for (std::size_t k = 1, group = 0; k < ids.size(); ++k) {
      if (ids[k].id != ids[k - 1].id) {
        group = k;
      } else if (repeat < 0 || ids[k].pos < repeat) {
        repeat = ids[k].pos;
        first = ids[group].pos;
      }
    }
    if (repeat >= 0) report_repeat(table, first, repeat, name);
  }
  index.by_id.reserve(ids.size());
  for (const IdEntry& entry : ids) index.by_id.push_back(entry.pos);
}

// A repeated id is an error.
IdIndex index_ids(const SwcTable& table, std::string_view name) {
  IdIndex index;
  if (table.points.empty()) return index;
  std::int64_t low = table.points[0].id;
  std::int64_t high = low;
  for (int pos = 1; pos < table.size(); ++pos) {
    low = std::min(low, table.points[ix(pos)].id);
    high = std::max(high, table.points[ix(pos)].id);
  }
  index.low = low;
  // A table of at most four slots a point; both ids lie in [1, 2^62].
  if (high - low < 4 * static_cast<std::int64_t>(table.points.size())) {
    index_dense_ids(index, table, high, name);
  } else {
    index_sparse_ids(index, table, name);
  }
  return index;
}

// Turns the parent ids into positions.
void resolve_parents(SwcTable& table, const IdIndex& ids, std::string_view name) {
  for (int pos = 0; pos < table.size(); ++pos) {
    const std::int64_t parent_id = table.parent_ids[ix(pos)];
    const int parent = parent_id == -1 ? -1 : ids.find(parent_id);
    if (parent < 0 && parent_id != -1) {
      fail(name,
           "parent " + std::to_string(parent_id) + " of point " +
               std::to_string(table.points[ix(pos)].id) + " is not defined",
           table.points[ix(pos)].line);
    }
    table.parents.push_back(parent);
  }
  table.parent_ids.clear();
}

// Each point's children, chained in ascending id order.
struct Children {
  std::vector<int> first;
  std::vector<int> next_sibling;
};

Children link_children(const SwcTable& table, const IdIndex& ids) {
  Children children{std::vector<int>(table.points.size(), -1),
                    std::vector<int>(table.points.size(), -1)};
  for (auto pos = ids.by_id.rbegin(); pos != ids.by_id.rend(); ++pos) {
    const int parent = table.parents[ix(*pos)];
    if (parent < 0) continue;
    children.next_sibling[ix(*pos)] = children.first[ix(parent)];
    children.first[ix(parent)] = *pos;
  }
  return children;
}

// The places of a subtree: first..end - 1.
struct Run {
  int first;
  int end;
};

// Every point that a root leads to, depth first with children in ascending id order, so
// that each subtree is one run of places.
struct Walk {
  std::vector<int> order;      // the position at each place; empty when it is the place
  SwcColumn<int> parent_rank;  // for each place: its parent's place, or -1
  std::vector<Run> neurites;   // of the primary neurites, in the order of their first ids
  std::vector<int> soma;       // positions of the soma points, in id order

  int position(int place) const { return order.empty() ? place : order[ix(place)]; }
  int places() const { return static_cast<int>(parent_rank.size()); }
};

// In walk order the walk is the file: a point is a soma point when it and all its
// ancestors have type 1, and a primary neurite starts at the other points whose parent
// is a soma point or that have none. `parent_rank` comes later from the table's parents.
Walk walk_in_file_order(const SwcTable& table) {
  Walk walk;
  for (int pos = 0; pos < table.size(); ++pos) {
    const int parent = table.parents[ix(pos)];
    // Soma points come in ascending positions; only a type-1 parent can be one.
    const bool parent_in_soma =
        parent < 0 || (kind_of(table.points[ix(parent)].type) == Kind::soma &&
                       std::binary_search(walk.soma.begin(), walk.soma.end(), parent));
    if (!parent_in_soma) continue;
    if (kind_of(table.points[ix(pos)].type) == Kind::soma) {
      walk.soma.push_back(pos);
    } else {
      walk.neurites.push_back({pos, 0});
    }
  }
  return walk;
}

void sort_by_id(const SwcTable& table, std::vector<int>& positions) {
  std::sort(positions.begin(), positions.end(),
            [&](int a, int b) { return table.points[ix(a)].id < table.points[ix(b)].id; });
}

Walk walk_from_roots(const SwcTable& table, const IdIndex& ids, const Children& children) {
  struct Step {
    int pos;
    int parent_rank;
    bool parent_in_soma;
  };
  Walk walk;
  walk.order.reserve(table.points.size());
  std::vector<IdEntry> neurite_starts;  // first ids, with their places
  std::vector<Step> stack;
  for (const int root : ids.by_id) {
    if (table.parents[ix(root)] >= 0) continue;
    stack.push_back({root, -1, true});
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      const int rank = walk.places();
      walk.order.push_back(step.pos);
      walk.parent_rank.push_back(step.parent_rank);
      const bool in_soma =
          kind_of(table.points[ix(step.pos)].type) == Kind::soma && step.parent_in_soma;
      if (in_soma) {
        walk.soma.push_back(step.pos);
      } else if (step.parent_in_soma) {
        neurite_starts.push_back({table.points[ix(step.pos)].id, rank});
      }
      // The next sibling waits until this point's subtree is done.
      if (const int next = children.next_sibling[ix(step.pos)]; next >= 0) {
        stack.push_back({next, step.parent_rank, step.parent_in_soma});
      }
      if (const int first = children.first[ix(step.pos)]; first >= 0) {
        stack.push_back({first, rank, in_soma});
      }
    }
  }
  sort_by_id(table, walk.soma);
  std::sort(neurite_starts.begin(), neurite_starts.end(),
            [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
  walk.neurites.reserve(neurite_starts.size());
  for (const IdEntry& start : neurite_starts) walk.neurites.push_back({start.pos, 0});
  return walk;
}

// Some points were not reached from a root: their parent chains end in a cycle.
[[noreturn]] void report_cycle(const SwcTable& table, const std::vector<int>& order,
                               std::string_view name) {
  enum State : std::uint8_t { unseen, reached, on_walk };
  std::vector<std::uint8_t> state(table.points.size(), unseen);
  for (const int pos : order) state[ix(pos)] = reached;
  int pos = 0;
  while (state[ix(pos)] != unseen) ++pos;
  // Every ancestor of an unreached point is unreached: the walk up must come round.
  while (state[ix(pos)] != on_walk) {
    state[ix(pos)] = on_walk;
    pos = table.parents[ix(pos)];
  }
  int first = pos;
  for (int p = table.parents[ix(pos)]; p != pos; p = table.parents[ix(p)]) {
    if (table.points[ix(p)].line < table.points[ix(first)].line) first = p;
  }
  fail(name,
       "point " + std::to_string(table.points[ix(first)].id) +
           " is its own ancestor (its parent chain closes a cycle)",
       table.points[ix(first)].line);
}

// The walk of a file in any order: its ids indexed, checked and resolved first.
Walk walk_any_order(SwcTable& table, std::string_view name) {
  const IdIndex ids = index_ids(table, name);
  resolve_parents(table, ids, name);
  Walk walk = walk_from_roots(table, ids, link_children(table, ids));
  if (walk.places() < table.size()) report_cycle(table, walk.order, name);
  return walk;
}

// ---- neurites

// The end of each neurite's run of places: the places after its first whose parents lie
// inside it.
void find_neurite_ends(Walk& walk) {
  for (Run& neurite : walk.neurites) {
    int end = neurite.first + 1;
    while (end < walk.places() && walk.parent_rank[ix(end)] >= neurite.first) ++end;
    neurite.end = end;
  }
}

Kind kind_at(const SwcTable& table, const Walk& walk, int place) {
  return kind_of(table.points[ix(walk.position(place))].type);
}

void warn_changed_type(NeuriteType type, int number, const SwcTable& table, int changed,
                       std::string_view name, WarningSink& warnings) {
  const std::string kept(name_of(type));
  warn(warnings, name,
       "neurite " + std::to_string(number) + " starts as " + kept + " but point " +
           std::to_string(table.points[ix(changed)].id) + " in line " +
           std::to_string(table.points[ix(changed)].line) + " has type " +
           std::to_string(table.points[ix(changed)].type) + "; the whole neurite is read as " +
           kept);
}

// The position of the first point of the neurite whose type is not the neurite's, or -1.
int first_of_other_type(const SwcTable& table, const Walk& walk, Run neurite, Kind kind) {
  for (int k = neurite.first; k < neurite.end; ++k) {
    if (kind_at(table, walk, k) != kind) return walk.position(k);
  }
  return -1;
}

// The warning about neurite `number`, when its type changes.
void check_type(const SwcTable& table, const Walk& walk, Run neurite, int number,
                std::string_view name, WarningSink& warnings) {
  const Kind kind = kind_at(table, walk, neurite.first);
  if (const int changed = first_of_other_type(table, walk, neurite, kind); changed >= 0) {
    warn_changed_type(neurite_type_of(kind), number, table, changed, name, warnings);
  }
}

ImportedNeurite neurite_from(const SwcTable& table, const Walk& walk, Run run, int number,
                             std::string_view name, WarningSink& warnings) {
  ImportedNeurite neurite;
  neurite.type = neurite_type_of(kind_at(table, walk, run.first));
  neurite.points.reserve(static_cast<std::size_t>(run.end - run.first));
  for (int k = run.first; k < run.end; ++k) {
    const int pos = walk.position(k);
    const SwcPlace& place = table.places[ix(pos)];
    const int parent = k == run.first ? -1 : walk.parent_rank[ix(k)] - run.first;
    neurite.points.push_back({place.at, 2 * place.radius, parent, table.points[ix(pos)].line});
  }
  check_type(table, walk, run, number, name, warnings);
  return neurite;
}

std::vector<ImportedNeurite> neurites_of(const SwcTable& table, const Walk& walk,
                                         std::string_view name, WarningSink& warnings) {
  std::vector<ImportedNeurite> neurites;
  neurites.reserve(walk.neurites.size());
  for (const Run run : walk.neurites) {
    const int number = static_cast<int>(neurites.size()) + 1;
    neurites.push_back(neurite_from(table, walk, run, number, name, warnings));
  }
  return neurites;
}

// The type of each neurite and the warnings about them, as neurites_of gives them.
std::vector<NeuriteType> neurite_types(const SwcTable& table, const Walk& walk,
                                       std::string_view name, WarningSink& warnings) {
  std::vector<NeuriteType> types;
  types.reserve(walk.neurites.size());
  for (const Run neurite : walk.neurites) {
    types.push_back(neurite_type_of(kind_at(table, walk, neurite.first)));
    check_type(table, walk, neurite, static_cast<int>(types.size()), name, warnings);
  }
  return types;
}

// The neurites as neurites_of gives them, built into trees straight from the walk, where
// each neurite is already one run in depth-first order. Point numbers count the points of
// the neurites built; a neurite of one point is no tree. Every point's place is released
// once built.
void add_neurites(ImportedTrees& trees, SwcPlaces& places, const Walk& walk,
                  const std::vector<NeuriteType>& types) {
  std::vector<std::uint32_t> children(walk.parent_rank.size(), 0);
  for (int k = 0; k < walk.places(); ++k) {
    if (const int parent = walk.parent_rank[ix(k)]; parent >= 0) ++children[ix(parent)];
  }
  int number = 1;
  for (std::size_t n = 0; n < walk.neurites.size(); ++n) {
    const auto [first, end] = walk.neurites[n];
    const bool tree = end - first >= 2;
    if (tree) trees.start_neurite(types[n]);
    for (int k = first; k < end; ++k) {
      const int pos = walk.position(k);
      if (tree) {
        const SwcPlace& place = places[ix(pos)];
        trees.point(number + k - first, place.at, 2 * place.radius, children[ix(k)]);
      }
      places.release(ix(pos));
    }
    if (tree) {
      trees.end_neurite();
      number += end - first;
    }
  }
}

// ---- soma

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
std::vector<ImportedSomaPoint> sphere_points(const SwcTable& table, int centre,
                                             std::string_view name) {
  const double r = table.places[ix(centre)].radius;
  const Point3 c = table.places[ix(centre)].at;
  if (!std::isfinite(c.x - r) || !std::isfinite(c.x + r)) {
    fail(name,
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
  double length = 0.0;
  int steps = 0;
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
bool has_zero_size(const std::vector<ImportedSomaPoint>& points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double a = std::fabs(points[i - 1].diam);
    const double b = std::fabs(points[i].diam);
    if (a + b > 0 && (distance(points[i - 1].at, points[i].at) > 0 || a != b)) return false;
  }
  return true;
}

void warn_left_out(const SwcTable& table, const SomaTree& tree, std::vector<int> path,
                   std::string_view name, WarningSink& warnings) {
  std::sort(path.begin(), path.end());
  int first_line = INT_MAX;
  for (int i = 0; i < tree.size(); ++i) {
    if (!std::binary_search(path.begin(), path.end(), i)) {
      first_line = std::min(first_line, table.points[ix(tree.positions[ix(i)])].line);
    }
  }
  warn(warnings, name,
       std::to_string(tree.positions.size() - path.size()) +
           " soma points off the longest path through the soma (the first in line " +
           std::to_string(first_line) + ") are left out of the soma");
}

ImportedSoma soma_from(const SwcTable& table, const SomaTree& tree, std::string_view name,
                       WarningSink& warnings) {
  ImportedSoma built;
  if (tree.size() == 0) return built;
  if (const int centre = three_point_centre(table, tree); centre >= 0) {
    built.points = sphere_points(table, tree.positions[ix(centre)], name);
    built.note = "from the three-point soma";
  } else {
    const std::vector<int> path = longest_soma_path(table, tree);
    if (path.size() < tree.positions.size()) warn_left_out(table, tree, path, name, warnings);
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

// `soma`: the positions of the soma points in id order, whose places are released.
ImportedSoma soma_of(SwcTable& table, const std::vector<int>& soma, std::string_view name,
                     WarningSink& warnings) {
  ImportedSoma built = soma_from(table, soma_tree(table, soma), name, warnings);
  for (const int pos : soma) table.places.release(ix(pos));
  return built;
}

void warn_unknown_types(const SwcTable& table, std::string_view name, WarningSink& warnings) {
  for (const auto& [type, tally] : table.unknown_types) {
    const std::string line = std::to_string(tally.first_line);
    warn(warnings, name,
         "type " + std::to_string(type) + " is not an SWC soma, axon or dendrite type: " +
             (tally.count == 1 ? "its point in line " + line + " is"
                               : "its " + std::to_string(tally.count) +
                                     " points (the first in line " + line + ") are") +
             " read as dendrite");
  }
}

// A whole input read and checked: its points, the walk through their trees and the soma.
struct ReadCell {
  SwcTable table;
  Walk walk;
  ImportedSoma soma;
};

ReadCell read_cell(SwcTable read, std::string_view name, WarningSink& warnings) {
  ReadCell cell{std::move(read), {}, {}};
  SwcTable& table = cell.table;
  cell.walk = table.in_walk_order ? walk_in_file_order(table) : walk_any_order(table, name);
  warn_unknown_types(table, name, warnings);
  cell.soma = soma_of(table, cell.walk.soma, name, warnings);
  if (cell.walk.order.empty()) {
    cell.walk.parent_rank = std::move(table.parents);
  } else {
    table.parents.clear();
  }
  find_neurite_ends(cell.walk);
  return cell;
}

ImportedCell convert(std::string_view name, LineReader& input, WarningSink& warnings) {
  ReadCell read = read_cell(read_swc_table(name, input), name, warnings);
  ImportedCell cell;
  cell.description = std::move(read.table.description);
  cell.soma = std::move(read.soma);
  cell.neurites = neurites_of(read.table, read.walk, name, warnings);
  return cell;
}

Morphology convert_to_morphology(SwcTable table_read, const ReadContext& context) {
  ReadCell read = read_cell(std::move(table_read), context.input_name, *context.warnings);
  SwcTable& table = read.table;
  const std::vector<NeuriteType> types =
      neurite_types(table, read.walk, context.input_name, *context.warnings);
  // The trees need only the places and the walk.
  table.points.clear();
  Morphology m;
  start_imported(m, InputSyntax::swc, table.description, read.soma.note, context);
  ImportedTrees trees(m);
  add_neurites(trees, table.places, read.walk, types);
  trees.finish();
  finish_imported(m, read.soma, context);
  return m;
}

[[noreturn]] void reject_allocation(std::string_view input_name) {
  throw RunError{
      1, "read_swc: can't allocate memory for the points of " + std::string(input_name) + "\n"};
}

}  // namespace

bool looks_like_swc(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    if (!is_swc_comment_or_blank(line)) return starts_with_swc_numbers(line);
  }
  return false;
}

ImportedCell read_swc(std::string_view input_name, LineReader& input, WarningSink& warnings) {
  try {
    return convert(input_name, input, warnings);
  } catch (const std::bad_alloc&) {
    reject_allocation(input_name);
  }
}

Morphology swc_morphology(LineReader& input, const ReadContext& context) {
  try {
    return convert_to_morphology(read_swc_table(context.input_name, input), context);
  } catch (const std::bad_alloc&) {
    reject_allocation(context.input_name);
  }
}

std::optional<Morphology> swc_morphology(LineReader& input, const ReadContext& context,
                                         SwcWatch& watch) {
  try {
    SwcTable table = read_swc_table(context.input_name, input, &watch);
    if (watch.stopped_at != 0 || watch.failed_at != 0) return std::nullopt;
    return convert_to_morphology(std::move(table), context);
  } catch (const std::bad_alloc&) {
    reject_allocation(context.input_name);
  }
}

}  // namespace arborix
