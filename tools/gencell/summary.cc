#include "gencell/summary.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace arborix::gencell {
namespace {

// No membrane between the soma points: every piece has no length or no width.
bool no_membrane(const std::vector<Point>& run) {
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (distance(run[i - 1], run[i]) > 0 && run[i - 1].d + run[i].d > 0) return false;
  }
  return true;
}

// Whether arborix finds no soma of any size in the file and writes its stand-in soma.
bool stand_in(Syntax syntax, const SomaForms& soma) {
  switch (syntax) {
    case Syntax::nevin:
      return soma.run.size() < 2 || no_membrane(soma.run);
    case Syntax::swc:  // one point is a sphere of its radius
      return soma.run.empty() ||
             (soma.run.size() == 1 ? soma.run[0].d == 0 : no_membrane(soma.run));
    case Syntax::douglas2d:
      return converted_style.hundredths(soma.length) == 0 ||
             converted_style.hundredths(soma.diam) == 0;
    default:
      return soma.outline.empty();
  }
}

}  // namespace

void print_summary(Syntax syntax, const Counts& c, const Output& out) {
  std::printf("tree_points=%d\nend_points=%d\nneurites=%d\nsoma_first=%d\nsoma_last=%d\n",
              c.tree_points, c.end_points, c.neurites, c.soma_first, c.soma_last);
  if (syntax == Syntax::qmx || syntax == Syntax::douglas3d || syntax == Syntax::asc) {
    std::printf("outline_points=%d\n", c.outline_points);
  } else {
    std::printf("soma_points=%d\n", c.soma_points);
  }
  std::printf("max_stack=%d\nmax_nesting=%d\nlines=%d\nbytes=%zu\n", c.max_stack, c.max_nesting,
              out.lines(), out.bytes());
}

// What a converted cell adds: the points of the SWC file, the points made for the legacy syntax,
// whether arborix will find too few soma points (no soma, or one of no size) and warn, and the
// neurites of no length, which a KALVEN model leaves out with a warning.
void print_conversion_summary(Syntax syntax, const SwcCell& cell, const SomaForms& soma,
                              const Additions& added) {
  long soma_points = std::count_if(cell.nodes.begin(), cell.nodes.end(),
                                   [](const SwcNode& n) { return n.type == 1; });
  bool warning = syntax == Syntax::nevin       ? soma.run.size() < 2
                 : syntax == Syntax::douglas2d ? false
                 : syntax == Syntax::swc       ? stand_in(syntax, soma)
                                               : soma.outline.empty();
  std::printf(
      "swc_points=%zu\nswc_soma_points=%ld\nadded_roots=%d\nfork_copies=%d\n"
      "soma_warning=%d\nstand_in=%d\nzero_length_neurites=",
      cell.nodes.size(), soma_points, added.roots, added.copies, warning ? 1 : 0,
      stand_in(syntax, soma) ? 1 : 0);
  for (std::size_t i = 0; i < added.zero_length.size(); ++i) {
    std::printf(i == 0 ? "%d" : " %d", added.zero_length[i]);
  }
  std::printf("\n");
}

}  // namespace arborix::gencell
