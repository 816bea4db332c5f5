#include "readers/swc_walk.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "util/diagnostics.h"

namespace arborix {
namespace {

// ---- ids and the tree they make, for a file not in walk order

struct IdEntry {
  std::int64_t id;
  int pos;
};

// Finds a point by its id: a table when the ids are dense, else a sorted list.
struct IdIndex {
  std::vector<int> by_id;  // positions in ascending id order
  std::int64_t low{};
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
  throw input_line_error(name,
                         "point id " + std::to_string(table.points[ix(repeat)].id) +
                             " is repeated (first in line " +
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
      throw input_line_error(name,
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

// In walk order the walk is the file: a point is a soma point when it and all its
// ancestors have type 1, and a primary neurite starts at the other points whose parent
// is a soma point or that have none. `parent_rank` comes later from the table's parents.
Walk walk_in_file_order(const SwcTable& table) {
  Walk walk;
  for (int pos = 0; pos < table.size(); ++pos) {
    const int parent = table.parents[ix(pos)];
    // Soma points come in ascending positions; only a type-1 parent can be one.
    const bool parent_in_soma =
        parent < 0 || (is_swc_soma_type(table.points[ix(parent)].type) &&
                       std::binary_search(walk.soma.begin(), walk.soma.end(), parent));
    if (!parent_in_soma) continue;
    if (is_swc_soma_type(table.points[ix(pos)].type)) {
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
      const bool in_soma = is_swc_soma_type(table.points[ix(step.pos)].type) && step.parent_in_soma;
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
  throw input_line_error(name,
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
// ---- where the neurites end

// The end of each neurite's run of places: the places after its first whose parents lie
// inside it.
void find_neurite_ends(Walk& walk) {
  for (Run& neurite : walk.neurites) {
    int end = neurite.first + 1;
    while (end < walk.places() && walk.parent_rank[ix(end)] >= neurite.first) ++end;
    neurite.end = end;
  }
}

}  // namespace

Walk walk_trees(SwcTable& table, std::string_view input_name) {
  return table.in_walk_order ? walk_in_file_order(table) : walk_any_order(table, input_name);
}

void finish_walk(Walk& walk, SwcTable& table) {
  if (walk.order.empty()) {
    walk.parent_rank = std::move(table.parents);
  } else {
    table.parents.clear();
  }
  find_neurite_ends(walk);
}

}  // namespace arborix
