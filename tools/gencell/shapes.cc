#include "gencell/shapes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gencell/output.h"

namespace arborix::gencell {
namespace {

struct Pending {
  Walker w;
  int budget{};
};

// Budgets are counted in what the reader counts: tree points after the root, or segment lines
// for the segment syntax. Every branch point there has exactly two children, so a tree of
// segments has an odd number of them, and both parts of a split are odd.
struct Costs {
  bool segments;
  int least() const { return segments ? 1 : 8; }  // the smallest budget of a branch
  int grain() const { return segments ? 2 : 1; }
};

int child_budget(Random& rng, int rest, const Costs& costs) {
  double f = 0.25 + 0.5 * rng.uniform();
  int shares = (rest - 2 * costs.least()) / costs.grain();
  return costs.least() + costs.grain() * static_cast<int>(shares * f);
}

// One branched tree: segments of 8 to 40 steps, each ending in a branch point while the budget
// allows, with the budget shared out at random between the continuation and the side branch.
void grow_random_tree(Random& rng, const Soma& soma, int budget, const Costs& costs, Sink& sink) {
  Walker w = root_walker(rng, soma, 150 + 150 * rng.uniform());
  sink.put(Kind::root, point_of(w));
  std::vector<Pending> pending;
  for (;;) {
    int steps = rng.between(8, 40);
    int cost = costs.segments ? 1 : steps;
    bool last = budget - cost < 2 * costs.least();
    if (last && !costs.segments) steps = budget;
    for (int i = 1; i <= steps; ++i) {
      step(rng, w, 0.35);
      w.diam *= 0.997;
      if (i < steps) sink.put(Kind::cont, point_of(w));
    }
    if (last) {
      sink.put(Kind::end, point_of(w));
      if (pending.empty()) return;
      w = pending.back().w;
      budget = pending.back().budget;
      pending.pop_back();
      continue;
    }
    sink.put(Kind::branch, point_of(w));
    int rest = budget - cost;
    int child = child_budget(rng, rest, costs);
    Walker side = w;
    side.dir = turned(rng, w.dir, 1.2);
    side.diam = std::max(w.diam * 0.7, double{min_diam});
    pending.push_back({side, rest - child});
    w.dir = turned(rng, w.dir, 0.5);
    w.diam = std::max(w.diam * 0.85, double{min_diam});
    budget = child;
  }
}

// Shares `units` out between the trees at random; each gets at least the smallest budget.
std::vector<int> tree_budgets(Random& rng, int units, int trees, int least, int grain) {
  std::vector<double> weights;
  double total = 0;
  for (int i = 0; i < trees; ++i) total += weights.emplace_back(0.5 + rng.uniform());
  std::vector<int> budgets;
  int shares = (units - least * trees) / grain, given = 0;
  for (int i = 0; i < trees; ++i) {
    int extra = i + 1 < trees ? static_cast<int>(shares * weights[i] / total) : shares - given;
    given += extra;
    budgets.push_back(least + grain * extra);
  }
  return budgets;
}

void grow_random(Random& rng, const Soma& soma, int points, int trees, bool segments, Sink& sink) {
  Costs costs{segments};
  std::vector<int> budgets = segments ? tree_budgets(rng, points / 2, trees, 1, 2)
                                      : tree_budgets(rng, points, trees, 2, 1);
  for (int budget : budgets)
    grow_random_tree(rng, soma, segments ? budget : budget - 1, costs, sink);
}

// One unbranched neurite: a root and then `after_root` points, the last an end point.
void grow_chain(Random& rng, const Walker& start, int after_root, double last_diam, Sink& sink) {
  Walker w = start;
  double first_diam = w.diam;
  sink.put(Kind::root, point_of(w));
  for (int i = 1; i <= after_root; ++i) {
    step(rng, w, 0.3);
    w.diam = first_diam + (last_diam - first_diam) * i / after_root;
    sink.put(i < after_root ? Kind::cont : Kind::end, point_of(w));
  }
}

// Every branch point's continuation is a single end point and its side branch starts with the
// next branch point, so side branches nest about after_root / 2 deep.
void grow_nested(Random& rng, const Soma& soma, int after_root, Sink& sink) {
  Walker spine = root_walker(rng, soma, 150);
  sink.put(Kind::root, point_of(spine));
  int levels = (after_root - 1) / 2;
  for (int i = 1; i <= levels; ++i) {
    step(rng, spine, 0.3);
    spine.diam = 150 - 110.0 * i / levels;
    sink.put(Kind::branch, point_of(spine));
    Walker twig = spine;
    twig.diam = 50;
    step(rng, twig, 1.5);
    sink.put(Kind::end, point_of(twig));
  }
  if ((after_root - 1) % 2 == 1) {
    step(rng, spine, 0.3);
    sink.put(Kind::cont, point_of(spine));
  }
  step(rng, spine, 0.3);
  sink.put(Kind::end, point_of(spine));
}

void grow_many(Random& rng, const Soma& soma, int points, int neurites, Sink& sink) {
  for (int i = 0; i < neurites; ++i) {
    int length = points / neurites + (i < points % neurites ? 1 : 0);
    grow_chain(rng, root_walker(rng, soma, 100), length - 1, 50, sink);
  }
}

// Writes every point twice at the same place. Both copies of a branch point are branch points:
// the second takes the continuation and the side branch, the first gets a zero-length end point
// as its side branch, written when the reader comes back to it.
class Duplicator : public Sink {
 public:
  explicit Duplicator(Sink& out) : out_(out) {}

  void put(Kind kind, const Point& p) override {
    switch (kind) {
      case Kind::root:
        out_.put(Kind::root, p);
        out_.put(Kind::cont, p);
        break;
      case Kind::cont:
        out_.put(Kind::cont, p);
        out_.put(Kind::cont, p);
        break;
      case Kind::branch:
        out_.put(Kind::branch, p);
        out_.put(Kind::branch, p);
        stack_.push_back({p, true});
        stack_.push_back({p, false});
        break;
      case Kind::end:
        out_.put(Kind::cont, p);
        out_.put(Kind::end, p);
        while (!stack_.empty()) {
          Entry top = stack_.back();
          stack_.pop_back();
          if (!top.first_copy) break;
          out_.put(Kind::end, top.at);
        }
        break;
    }
  }

 private:
  struct Entry {
    Point at;
    bool first_copy;
  };
  Sink& out_;
  std::vector<Entry> stack_;
};

}  // namespace

void generate(Shape shape, int points, int neurites, bool segments, Random& rng, const Soma& soma,
              Sink& sink) {
  // Tree points after the root: each segment line of douglas2d makes two.
  int after_root = segments ? points / 2 : points - 1;
  auto check_neurites = [&](int available) {
    if (available < 2 * neurites) {
      fail("--points=" + std::to_string(points) + " is too few for " + std::to_string(neurites) +
           " neurites");
    }
  };
  switch (shape) {
    case Shape::random:
      check_neurites(points);
      grow_random(rng, soma, points, neurites, segments, sink);
      break;
    case Shape::chain:
      grow_chain(rng, root_walker(rng, soma, 200), std::max(1, after_root), 30, sink);
      break;
    case Shape::nested:
      grow_nested(rng, soma, std::max(1, after_root), sink);
      break;
    case Shape::many:
      check_neurites(points);
      grow_many(rng, soma, points, neurites, sink);
      break;
    case Shape::duplicates: {
      check_neurites(points / 2);
      Duplicator twice(sink);
      grow_random(rng, soma, points / 2, neurites, segments, twice);
      break;
    }
  }
}

}  // namespace arborix::gencell
