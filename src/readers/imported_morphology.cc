#include "readers/imported_morphology.h"

#include <vector>

#include "morph/soma.h"
#include "morph/swc_provenance.h"
#include "morph/tree_builder.h"
#include "readers/soma_outline.h"
#include "util/alloc.h"

namespace arborix {
namespace {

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

void ImportedTrees::start_neurite(NeuriteType type) {
  type_ = type;
  roots_before_ = trees_.roots();
  at_root_ = true;
}

// A point with k > 2 children gets k - 2 zero-length copies below it for the extra side
// branches; the root's extra children start copies of it (see TreeBuilder::child).
void ImportedTrees::point(int number, Point3 at, double diam, std::size_t children) {
  if (at_root_) {
    at_root_ = false;
    trees_.root(number, at, diam);
    // The first child continues from the root itself; each later one needs a parked root to return
    // to.
    for (std::size_t k = 1; k < children; ++k) trees_.push_branch();
    return;
  }
  trees_.child(number, at, diam);
  if (children == 0) {
    trees_.end_branch();
  } else if (children >= 2) {
    trees_.push_branch();
    // With 4 children, the point and two copies are parked: three places to return to, while the
    // first child follows directly.
    for (std::size_t extra = 2; extra < children; ++extra) {
      trees_.copy_child();
      trees_.push_branch();
    }
  }
}

void ImportedTrees::point(int number, Point3 at, double diam, std::size_t children, int type_code) {
  if (at_root_) root_code_ = type_code;
  std::size_t next = m_.tree_store.size();
  point(number, at, diam, children);
  // A root copy made for this point copies the neurite's root; the other copies, this point.
  for (; next < m_.tree_store.size(); ++next) {
    const TreePoint& made = m_.tree_store[next];
    const bool root_copy = made.copy && made.parent == nullptr;
    const int code = root_copy ? root_code_ : type_code;
    if (try_grow(m_.point_types, "point types", [&] { m_.point_types.push_back(code); }) != 0) {
      end_run(1);
    }
  }
}

void ImportedTrees::end_neurite() {
  // Copied roots count as well: a root with 3 children adds three roots and so three entries.
  for (int r = roots_before_; r < trees_.roots(); ++r)
    append_or_end(m_.neurite_types, type_, "neurite types");
}

void start_imported(Morphology& m, InputSyntax syntax, std::string_view description,
                    std::string_view soma_note, const ReadContext& context) {
  m.input_syntax = syntax;
  // An SWC file written from a tracing keeps the tracing's branch starts, so that it
  // converts to the same model.
  m.branches_start_with_own_diam =
      syntax == InputSyntax::asc || (syntax == InputSyntax::swc && written_from_asc(description));
  if (try_allocate("allocate_bytes", "imported cell", [&] {
        m.input_name = context.input_name;
        m.description = description;
        m.soma_note = soma_note;
      }) != 0) {
    end_run(1);
  }
}

void finish_imported(Morphology& m, const ImportedSoma& soma) {
  add_outline(m, soma.outline);
  for (const DiamPoint& p : soma.points) {
    add_soma_point(m, {p.at.x, p.at.y, p.at.z, p.diam});
  }
}

}  // namespace arborix
