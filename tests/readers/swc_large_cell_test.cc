// Large SWC cells and the order of their lines: a million points read in time, and a file
// whose lines are in any order reads as the same cell as its walk order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "readers/read_morphology.h"
#include "support/typed_cell.h"

namespace arborix {
namespace {

using testing::TypedCell;

// ---- size

// A soma point and one neurite of `points` - 1 points: a chain, or a random tree written in
// shuffled order, so that most parents come after their children.
std::string long_cell(int points, bool chain) {
  std::vector<int> ids(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
  if (!chain) std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
  std::string text;
  text.reserve(static_cast<std::size_t>(points) * 40);
  char line[96];
  for (const int id : ids) {
    const std::uint32_t hash = static_cast<std::uint32_t>(id) * 2654435761u;
    const int parent = id == 1 ? -1
                       : chain || id < 4
                           ? id - 1
                           : 2 + static_cast<int>(hash % static_cast<std::uint32_t>(id - 2));
    std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.3f %.3f %d\n", id, id == 1 ? 1 : 3,
                  id * 0.125, -id * 0.5, id * 0.01, 0.25 + (id % 7) * 0.125, parent);
    text += line;
  }
  return text;
}

// A whole reading into a morphology: its trees, soma and the warnings, or the error.
std::string morphology_text(const std::function<Morphology(const ReadContext&)>& read) {
  CollectedWarnings warnings;
  const ReadContext context{"cell.swc", false, nullptr, &warnings, InputSyntax::swc};
  std::string text;
  try {
    const Morphology m = read(context);
    text = m.description + m.soma_note + "\n";
    for (const NeuriteType type : m.neurite_types) text += std::string(name_of(type)) + " ";
    text += "\n" + std::to_string(m.n_tree_points) + "\n";
    for (const TreePoint& p : m.tree_store) {
      text += std::to_string(p.point_number) + " " + std::to_string(p.x) + " " +
              std::to_string(p.y) + " " + std::to_string(p.z) + " " + std::to_string(p.diam) +
              (p.spine ? " spine" : "") + (p.copy ? " copy" : "") + " from " +
              (p.parent != nullptr ? std::to_string(p.parent->index) : "-") + "\n";
    }
    for (const SomaPoint& p : m.soma_points) {
      text += "soma " + std::to_string(p.x) + " " + std::to_string(p.diam) + "\n";
    }
  } catch (const RunError& error) {
    text = error.message;
  }
  return text + warnings.text();
}

TEST(SwcReader, AMillionPointsInAChainOrAShuffledTree) {
  for (const bool chain : {true, false}) {
    SCOPED_TRACE(chain ? "chain" : "tree");
    const std::string text = long_cell(1'000'000, chain);
    CollectedWarnings warnings;
    const auto start = std::chrono::steady_clock::now();
    const TypedCell cell = testing::read_typed(InputSyntax::swc, text, "big.swc", warnings);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(cell.neurites.size(), 1u);
    EXPECT_EQ(cell.neurites[0].points.size(), 999'999u);
    std::printf("[ info ] %s of 1,000,000 points read in %.3f s\n", chain ? "chain" : "tree",
                seconds);
    // Only the parent indices' rule can be checked cheaply on the whole.
    const auto& points = cell.neurites[0].points;
    for (std::size_t i = 1; i < points.size(); ++i) {
      ASSERT_LT(points[i].parent, static_cast<int>(i));
      ASSERT_GE(points[i].parent, 0);
    }
  }
}

// ---- the order of the lines

// Where two long texts part, a few lines of each; "" when they are the same.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(a.begin(),
                    a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                    b.begin())
          .first -
      a.begin());
  const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  return a.substr(line, 200) + "\n  instead of\n" + b.substr(line, 200);
}

// One data line of a generated cell.
struct CellLine {
  int id;
  int type;
  Point3 at;
  double radius;
  int parent;  // id, or -1
};

std::string text_of(const std::vector<CellLine>& lines) {
  std::string text = "# generated\n";
  char line[128];
  for (const CellLine& l : lines) {
    std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.3f %.3f %d\n", l.id, l.type, l.at.x, l.at.y,
                  l.at.z, l.radius, l.parent);
    text += line;
  }
  return text;
}

// A random cell, ids from 1 in the order of its walk (children in ascending id order): a
// soma point, or a three-point soma, and neurites of every type whose points have up to
// four children.
std::vector<CellLine> cell_in_walk_order(int points, bool three_point_soma, std::mt19937& random) {
  const int soma = three_point_soma ? 3 : 1;
  std::vector<int> parent(static_cast<std::size_t>(points), -1);
  std::vector<int> children(static_cast<std::size_t>(points), 0);
  for (int i = soma; i < points; ++i) {
    const bool last = i + 1 == points;
    int p = 0;
    if (i > soma && parent[static_cast<std::size_t>(i - 1)] == 0 &&
        children[static_cast<std::size_t>(i - 1)] == 0) {
      p = i - 1;  // a neurite of one point would be left out, with a warning
    } else {
      do {
        p = i == soma ? 0 : static_cast<int>(random() % static_cast<unsigned>(i));
      } while (p == 0 ? i != soma && last : p < soma || children[static_cast<std::size_t>(p)] >= 4);
    }
    parent[static_cast<std::size_t>(i)] = p;
    ++children[static_cast<std::size_t>(p)];
  }
  for (int i = 1; i < soma; ++i) parent[static_cast<std::size_t>(i)] = 0;
  // Depth first from the soma point, children in index order.
  std::vector<std::vector<int>> below(static_cast<std::size_t>(points));
  for (int i = 1; i < points; ++i)
    below[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])].push_back(i);
  std::vector<int> id(static_cast<std::size_t>(points), 0);
  std::vector<int> order;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    order.push_back(i);
    id[static_cast<std::size_t>(i)] = static_cast<int>(order.size());
    const auto& c = below[static_cast<std::size_t>(i)];
    for (auto k = c.rbegin(); k != c.rend(); ++k) stack.push_back(*k);
  }
  std::vector<int> type(static_cast<std::size_t>(points), 1);
  std::vector<CellLine> lines;
  for (const int i : order) {
    const int p = parent[static_cast<std::size_t>(i)];
    if (i >= soma) {
      type[static_cast<std::size_t>(i)] =
          p == 0 ? 2 + static_cast<int>(random() % 3) : type[static_cast<std::size_t>(p)];
    }
    Point3 at{static_cast<double>(random() % 2000) / 8, static_cast<double>(random() % 2000) / 8,
              static_cast<double>(random() % 80) / 8};
    if (i > 0 && i < soma) at = {0, i == 1 ? 0.5 : -0.5, 0};  // at r from the centre
    if (i == 0) at = {0, 0, 0};
    const double radius = i == 0 ? 0.5 : 0.5 + static_cast<double>(random() % 5) / 4;
    lines.push_back({id[static_cast<std::size_t>(i)], type[static_cast<std::size_t>(i)], at, radius,
                     p < 0 ? -1 : id[static_cast<std::size_t>(p)]});
  }
  return lines;
}

// The same cell with new ids, given breadth first: children keep their order, and the
// lines sorted by id have ascending ids and every parent before its children, but are no
// walk.
std::vector<CellLine> numbered_breadth_first(const std::vector<CellLine>& cell) {
  std::vector<std::vector<int>> below(cell.size() + 1);
  for (const CellLine& l : cell) {
    if (l.parent > 0) below[static_cast<std::size_t>(l.parent)].push_back(l.id);
  }
  std::vector<int> new_id(cell.size() + 1, 0);
  std::vector<int> queue{1};
  for (std::size_t k = 0; k < queue.size(); ++k) {
    new_id[static_cast<std::size_t>(queue[k])] = static_cast<int>(k) + 1;
    for (const int c : below[static_cast<std::size_t>(queue[k])]) queue.push_back(c);
  }
  std::vector<CellLine> renumbered;
  for (CellLine l : cell) {
    l.id = new_id[static_cast<std::size_t>(l.id)];
    l.parent = l.parent < 0 ? -1 : new_id[static_cast<std::size_t>(l.parent)];
    renumbered.push_back(l);
  }
  std::sort(renumbered.begin(), renumbered.end(),
            [](const CellLine& a, const CellLine& b) { return a.id < b.id; });
  return renumbered;
}

// A file in the order of its walk is read in one go; any other order first resolves all
// ids. Both read the same trees and soma, whether the order breaks at the second line,
// late in the file or nowhere: a point moved behind its children, siblings swapped, ids
// given breadth first, the lines reversed or shuffled.
TEST(SwcReader, TheOrderOfTheLinesChangesNothing) {
  std::mt19937 random(21);
  for (const int points : {3, 9, 300, 40000}) {
    for (const bool three_point_soma : {false, true}) {
      if (points < 4 && three_point_soma) continue;
      SCOPED_TRACE(std::to_string(points) + (three_point_soma ? " three-point soma" : ""));
      const std::vector<CellLine> cell = cell_in_walk_order(points, three_point_soma, random);
      const std::string expected = morphology_text([&](const ReadContext& context) {
        LineReader input(text_of(cell));
        return read_swc(input, 0, context);
      });
      ASSERT_EQ(expected.find("WARNING"), std::string::npos) << expected;
      EXPECT_EQ(expected.find("from the three-point soma") != std::string::npos, three_point_soma);
      std::vector<std::vector<CellLine>> orders;
      const std::size_t late = cell.size() * 4 / 5;
      std::vector<CellLine> moved = cell;
      moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(late));
      moved.push_back(cell[late]);
      orders.push_back(moved);
      for (std::size_t k = late; k + 1 < cell.size(); ++k) {
        if (cell[k].parent == cell[k + 1].parent) {
          std::vector<CellLine> swapped = cell;
          std::swap(swapped[k], swapped[k + 1]);
          orders.push_back(swapped);
          break;
        }
      }
      orders.push_back(numbered_breadth_first(cell));
      orders.push_back({cell.rbegin(), cell.rend()});
      std::vector<CellLine> shuffled = cell;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      orders.push_back(shuffled);
      for (const std::vector<CellLine>& order : orders) {
        const std::string text = morphology_text([&](const ReadContext& context) {
          LineReader input(text_of(order));
          return read_swc(input, 0, context);
        });
        EXPECT_EQ(first_difference(text, expected), "") << text_of(order).substr(0, 300);
      }
    }
  }
}

// Errors that come after a long run of lines in walk order, as a reading that resolves
// all ids first finds them: every line read, then repeated ids, then undefined parents,
// then cycles.
TEST(SwcReader, ErrorsAfterALongRunInWalkOrder) {
  const std::string run = long_cell(3000, true);  // ids 1 to 3000, each on its own line
  struct Case {
    std::string after;
    std::string message;  // after "cell.swc: "; empty when the cell reads
    std::size_t neurite_points{};
  };
  const Case cases[] = {
      {"2999 3 0 0 0 1 1\n", "point id 2999 is repeated (first in line 2999) in line 3001\n"},
      // A parent after its child, and ids that go down.
      {"3002 3 0 0 0 1 3001\n3001 3 0 0 0 1 3000\n", "", 3001},
      {"5000 3 0 0 0 1 3000\n4000 3 0 0 0 1 5000\n", "", 3001},
      {"3002 3 0 0 0 1 3001\n3003 3 0 0 0 1 5000\n3001 3 0 0 0 1 3000\n",
       "parent 5000 of point 3003 is not defined in line 3002\n"},
      // A repeat is found before an undefined parent on an earlier line.
      {"3001 3 0 0 0 1 7777\n17 3 0 0 0 1 1\n",
       "point id 17 is repeated (first in line 17) in line 3002\n"},
      {"3002 3 0 0 0 1 3001\n3001 3 0 0 0 1 3002\n",
       "point 3002 is its own ancestor (its parent chain closes a cycle) in line 3001\n"},
      {"3001 3 0 0 0 1 3001\n",
       "point 3001 is its own ancestor (its parent chain closes a cycle) in line 3001\n"},
      // A line error comes first, before and after the order breaks.
      {"3002 3 0 0 0 1 3001\n3001 3 0 0 0 1 3000\n3003 3 0 0 0 x 3002\n2 3 0 0 0 1 1\n",
       "radius \"x\" is not a number in line 3003\n"},
      {"3001 3 0 0 0 1 3000\n3001 3 0 0 0 1e 3000\n",
       "radius \"1e\" is not a number in line 3002\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const std::string text = run + c.after;
    const RunError failure = testing::read_failure(InputSyntax::swc, text, "cell.swc");
    EXPECT_EQ(failure.message, c.message.empty() ? "" : "cell.swc: " + c.message);
    EXPECT_EQ(failure.status, c.message.empty() ? 0 : 1);
    if (c.message.empty()) {
      CollectedWarnings warnings;
      const TypedCell cell = testing::read_typed(InputSyntax::swc, text, "cell.swc", warnings);
      std::size_t neurite_points = 0;
      for (const SwcNeurite& neurite : cell.neurites) neurite_points += neurite.points.size();
      EXPECT_EQ(neurite_points, c.neurite_points);
    }
  }
}

}  // namespace
}  // namespace arborix
