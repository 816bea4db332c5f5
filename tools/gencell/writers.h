// The writers, one a syntax. Each keeps the counts that the reader of its syntax will find, and
// follows the reader's branch stack.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "gencell/geometry.h"
#include "gencell/output.h"

namespace arborix::gencell {

enum class Syntax { qmx, douglas2d, douglas3d, nevin, asc, swc };

struct Counts {
  int tree_points{};
  int end_points{};
  int neurites{};
  int soma_first{};
  int soma_last{};
  int outline_points{};
  int soma_points{};
  int max_stack{};
  int max_nesting{};
};

// Mirrors a reader's branch stack: which points it holds, and how deep in side branches the
// next point lies.
class ReaderStack {
 public:
  void start_tree() { nesting_ = 0; }
  void point(Counts& counts) { counts.max_nesting = std::max(counts.max_nesting, nesting_); }
  void push(Counts& counts) {
    levels_.push_back(nesting_);
    counts.max_stack = std::max(counts.max_stack, static_cast<int>(levels_.size()));
  }
  // False when the stack was empty: the tree is complete.
  bool pop() {
    if (levels_.empty()) return false;
    nesting_ = levels_.back() + 1;
    levels_.pop_back();
    return true;
  }
  bool empty() const { return levels_.empty(); }

 private:
  std::vector<int> levels_;
  int nesting_{};
};

// Puts the cell's trees into a writer.
using Trees = std::function<void(Sink&)>;

// Each writes the file's header, the soma and then the trees; false when a tree was left open.
// For douglas2d, point_segments writes a segment line per point (a chain) and keep_area gives
// each segment the diameter that keeps its membrane area.
bool write_legacy(Syntax syntax, Output& out, Counts& counts, const Style& style,
                  const SomaForms& soma, const Trees& trees, bool point_segments, bool keep_area);
bool write_asc(Output& out, Counts& counts, const Style& style, const SomaForms& soma,
               const Trees& trees);
bool write_swc(Output& out, Counts& counts, const Style& style, const SomaForms& soma,
               const Trees& trees);

}  // namespace arborix::gencell
