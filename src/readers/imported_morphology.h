// The trees of a morphology from a cell that a modern reader imported.
#pragma once

#include <cstddef>
#include <string_view>

#include "morph/morphology.h"
#include "morph/tree_builder.h"
#include "readers/imported_soma.h"
#include "readers/reader_support.h"

namespace arborix {

// The trees of a typed format's cell, built as the legacy readers build them: a point with
// k > 2 children gets k - 2 zero-length copies below it that carry the extra side branches,
// and a root with k > 1 children starts k - 1 copies of itself as roots of their own
// (primary neurites from the same place). Copies are no tree points. A negative diameter
// marks a spine point, stored positive (a root keeps it as given).
//
// Each neurite of at least two points is given point by point, depth first, every point
// with its number of children (which follow it, each with its subtree, in order).
class ImportedTrees {
 public:
  explicit ImportedTrees(Morphology& m) : m_(m), trees_(m) {}

  void start_neurite(NeuriteType type);
  void point(int number, Point3 at, double diam, std::size_t children);
  // The same for an input that types each point: the point and the copies made for it
  // keep `type_code` in the morphology's point types.
  void point(int number, Point3 at, double diam, std::size_t children, int type_code);
  void end_neurite();
  void finish() { trees_.finish(); }

 private:
  Morphology& m_;
  TreeBuilder trees_;
  NeuriteType type_ = NeuriteType::dendrite;
  int roots_before_{};
  bool at_root_{};
  int root_code_{};
};

// The morphology's name, description and soma note for an imported cell, and how its
// branches start: with their own diameter in an ASC tracing and in an SWC file written from one.
void start_imported(Morphology& m, InputSyntax syntax, std::string_view description,
                    std::string_view soma_note, const ReadContext& context);

// Adds the soma points, or the outline as a QMX outline is reconstructed.
void finish_imported(Morphology& m, const ImportedSoma& soma);

}  // namespace arborix
