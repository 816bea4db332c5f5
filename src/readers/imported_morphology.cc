#include "readers/imported_morphology.h"

#include <vector>

#include "morph/soma.h"
#include "morph/tree_builder.h"
#include "readers/soma_outline.h"
#include "util/alloc.h"

namespace arborix {
namespace {

// Each point's children in index order, as offsets into one array.
struct Children {
  std::vector<std::size_t> start;  // children of i: list[start[i]] .. list[start[i + 1] - 1]
  std::vector<int> list;

  explicit Children(const std::vector<ImportedPoint>& points)
      : start(points.size() + 1, 0), list(points.size() > 0 ? points.size() - 1 : 0) {
    for (std::size_t i = 1; i < points.size(); ++i)
      ++start[static_cast<std::size_t>(points[i].parent) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 1; i < points.size(); ++i) {
      list[next[static_cast<std::size_t>(points[i].parent)]++] = static_cast<int>(i);
    }
  }
  std::size_t count(std::size_t i) const { return start[i + 1] - start[i]; }
};

void add_neurite(TreeBuilder& trees, const ImportedNeurite& neurite, int& number) {
  const std::vector<ImportedPoint>& points = neurite.points;
  const Children children(points);
  const int first_number = number;
  trees.root(first_number, points[0].at, points[0].diam);
  number += static_cast<int>(points.size());
  for (std::size_t k = 1; k < children.count(0); ++k) trees.push_branch();
  std::vector<int> pending;  // points still to visit, the next on top
  for (std::size_t c = children.start[1]; c-- > children.start[0];)
    pending.push_back(children.list[c]);
  while (!pending.empty()) {
    const auto i = static_cast<std::size_t>(pending.back());
    pending.pop_back();
    trees.child(first_number + static_cast<int>(i), points[i].at, points[i].diam);
    const std::size_t k = children.count(i);
    if (k == 0) {
      trees.end_branch();
      continue;
    }
    if (k >= 2) {
      trees.push_branch();
      for (std::size_t extra = 2; extra < k; ++extra) {
        trees.copy_child();
        trees.push_branch();
      }
    }
    for (std::size_t c = children.start[i + 1]; c-- > children.start[i];) {
      pending.push_back(children.list[c]);
    }
  }
}

void add_outline(Morphology& m, const std::vector<Point3>& outline) {
  if (outline.size() < 2) return;
  SomaOutline ring;
  ring.start(1, outline.front());
  for (std::size_t i = 1; i + 1 < outline.size(); ++i)
    ring.add(static_cast<int>(i) + 1, outline[i]);
  ring.close(m, static_cast<int>(outline.size()), outline.back());
  // The numbers are positions in the contour, not numbers that the input gave.
  m.soma_first = m.soma_last = 0;
}

}  // namespace

Morphology morphology_from_imported(const ImportedCell& cell, InputSyntax syntax,
                                    const ReadContext& context) {
  Morphology m;
  m.input_syntax = syntax;
  if (try_allocate("allocate_bytes", "imported cell", [&] {
        m.input_name = context.input_name;
        m.description = cell.description;
        m.soma_note = cell.soma.note;
      }) != 0) {
    end_run(1);
  }
  TreeBuilder trees(m);
  int number = 1;
  for (const ImportedNeurite& neurite : cell.neurites) {
    if (neurite.points.size() < 2) continue;
    const int roots = trees.roots();
    add_neurite(trees, neurite, number);
    for (int r = roots; r < trees.roots(); ++r)
      append_or_end(m.neurite_types, neurite.type, "neurite types");
  }
  trees.finish();
  add_outline(m, cell.soma.outline);
  for (const ImportedSomaPoint& p : cell.soma.points) {
    add_soma_point(m, {p.at.x, p.at.y, p.at.z, p.diam});
  }
  complete_soma(m, context.average_z, *context.warnings);
  return m;
}

}  // namespace arborix
