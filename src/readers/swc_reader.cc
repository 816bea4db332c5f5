#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "readers/imported_morphology.h"
#include "readers/read_morphology.h"
#include "readers/swc_soma.h"
#include "readers/swc_table.h"
#include "readers/swc_walk.h"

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

Kind kind_at(const SwcTable& table, const Walk& walk, int place) {
  return kind_of(table.points[ix(walk.position(place))].type);
}

// The type of each neurite, that of its first point; and the type code of every point by
// position, which outlives the table's points.
struct SwcTypes {
  std::vector<NeuriteType> neurites;
  PointTypeCodes by_position;
};

SwcTypes types_of(const SwcTable& table, const Walk& walk) {
  SwcTypes types;
  types.neurites.reserve(walk.neurites.size());
  for (const Run neurite : walk.neurites) {
    types.neurites.push_back(neurite_type_of(kind_at(table, walk, neurite.first)));
  }
  for (int pos = 0; pos < table.size(); ++pos) {
    types.by_position.push_back(table.points[ix(pos)].type);
  }
  return types;
}

// The neurites built into trees straight from the walk, where each neurite is already one
// run in depth-first order. Point numbers count the points of
// the neurites built; a neurite of one point is no tree. Every point's place is released
// once built.
void add_neurites(ImportedTrees& trees, SwcPlaces& places, const Walk& walk,
                  const SwcTypes& types) {
  std::vector<std::uint32_t> children(walk.parent_rank.size(), 0);
  for (int k = 0; k < walk.places(); ++k) {
    if (const int parent = walk.parent_rank[ix(k)]; parent >= 0) ++children[ix(parent)];
  }
  int number = 1;
  for (std::size_t n = 0; n < walk.neurites.size(); ++n) {
    const auto [first, end] = walk.neurites[n];
    const bool tree = end - first >= 2;
    if (tree) trees.start_neurite(types.neurites[n]);
    for (int k = first; k < end; ++k) {
      const int pos = walk.position(k);
      if (tree) {
        const SwcPlace& place = places[ix(pos)];
        trees.point(number + k - first, place.at, 2 * place.radius, children[ix(k)],
                    types.by_position[ix(pos)]);
      }
      places.release(ix(pos));
    }
    if (tree) {
      trees.end_neurite();
      number += end - first;
    }
  }
}

// A neurite of one point has no length to model: a root with no child, or a point that hangs
// from the soma with none.
void warn_about_lone_points(const SwcTable& table, const Walk& walk, const ReadContext& context) {
  for (const auto& [first, end] : walk.neurites) {
    if (end - first != 1) continue;
    const int line = table.points[ix(walk.position(first))].line;
    warn_about_input(context, walk.parent_rank[ix(first)] < 0 ? lone_point_warning(line)
                                                              : lone_neurite_warning(line));
  }
}

// A tree that hangs from no point in a file that has a soma is a fragment, or a second cell;
// it becomes a primary neurite joined to the soma like the others, and the user is told.
void warn_about_detached_trees(const SwcTable& table, const Walk& walk,
                               const ReadContext& context) {
  if (walk.soma.empty()) return;
  SwcTypeTally tally;
  for (const auto& [first, end] : walk.neurites) {
    if (end - first < 2 || walk.parent_rank[ix(first)] >= 0) continue;
    tally.add(table.points[ix(walk.position(first))].line);
  }
  if (tally.count == 0) return;
  const std::string line = std::to_string(tally.first_line);
  warn_about_input(context, tally.count == 1
                                ? "the neurite in line " + line +
                                      " hangs from no point (parent -1): it is joined to the soma"
                                : std::to_string(tally.count) +
                                      " neurites hang from no point (parent -1; "
                                      "the first in line " +
                                      line + "): they are joined to the soma");
}

// "its point in line L" or "its N points (the first in line L)".
std::string its_points(const SwcTypeTally& tally) {
  const std::string line = std::to_string(tally.first_line);
  return tally.count == 1
             ? "its point in line " + line
             : "its " + std::to_string(tally.count) + " points (the first in line " + line + ")";
}

void warn_unknown_types(const SwcTable& table, const ReadContext& context) {
  for (const auto& [type, tally] : table.unknown_types) {
    warn_about_input(
        context, "type " + std::to_string(type) + " is not an SWC soma, axon or dendrite type: " +
                     its_points(tally) + (tally.count == 1 ? " is" : " are") + " read as dendrite");
  }
}

// A soma-type point below a neurite point is no soma point: like an unknown type, it is read
// as dendrite.
void warn_about_soma_type_in_neurites(const SwcTable& table, const Walk& walk,
                                      const ReadContext& context) {
  SwcTypeTally tally;
  for (const auto& [first, end] : walk.neurites) {
    for (int k = first; k < end; ++k) {
      const SwcPoint& point = table.points[ix(walk.position(k))];
      if (point.type != 1) continue;
      tally.add(point.line);
    }
  }
  if (tally.count == 0) return;
  warn_about_input(
      context, "type 1 is the SWC soma type, but " + its_points(tally) +
                   (tally.count == 1 ? " lies in a neurite and is" : " lie in neurites and are") +
                   " read as dendrite");
}

// A whole input read and checked: its points, the walk through their trees and the soma.
struct ReadCell {
  SwcTable table;
  Walk walk;
  ImportedSoma soma;
};

ReadCell read_cell(SwcTable read, const ReadContext& context) {
  ReadCell cell{std::move(read), {}, {}};
  SwcTable& table = cell.table;
  cell.walk = walk_trees(table, context.input_name);
  warn_unknown_types(table, context);
  cell.soma = swc_soma(table, cell.walk.soma, context);
  finish_walk(cell.walk, table);
  warn_about_soma_type_in_neurites(table, cell.walk, context);
  warn_about_detached_trees(table, cell.walk, context);
  warn_about_lone_points(table, cell.walk, context);
  return cell;
}

Morphology convert_to_morphology(SwcTable table_read, const ReadContext& context) {
  ReadCell read = read_cell(std::move(table_read), context);
  SwcTable& table = read.table;
  const SwcTypes types = types_of(table, read.walk);
  // The trees need only the places and the walk.
  table.points.clear();
  Morphology m;
  start_imported(m, InputSyntax::swc, table.description, read.soma.note, context);
  ImportedTrees trees(m);
  add_neurites(trees, table.places, read.walk, types);
  trees.finish();
  finish_imported(m, read.soma);
  return m;
}

[[noreturn]] void reject_allocation(std::string_view input_name) {
  throw RunError{
      1, "read_swc: can't allocate memory for the points of " + std::string(input_name) + "\n"};
}

}  // namespace

Verdict recognise_swc(std::string_view line) {
  line = without_stray_returns(line);
  if (is_swc_comment_or_blank(line)) return Verdict::undecided;
  return starts_with_swc_numbers(line) ? Verdict::yes : Verdict::no;
}

Morphology read_swc(LineReader& input, int /*lines_before*/, const ReadContext& context) {
  try {
    return convert_to_morphology(read_swc_table(context.input_name, input), context);
  } catch (const std::bad_alloc&) {
    reject_allocation(context.input_name);
  }
}

}  // namespace arborix
