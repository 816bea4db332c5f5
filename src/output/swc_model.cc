#include "output/swc_model.h"

#include <string>

#include "output/swc_writer.h"
#include "util/alloc.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

// Appends the subtrees below the points of one neurite, each point after its parent and
// every child after its earlier siblings. Reuses its stacks from neurite to neurite.
class SubtreeCopier {
 public:
  explicit SubtreeCopier(const Morphology& m) : m_(m) {}

  // The subtrees below `from`, whose own place in the neurite is `at`.
  void append(SwcNeurite& neurite, const TreePoint& from, int at) {
    push_children(from, at);
    while (!pending_.empty()) {
      const Pending next = pending_.back();
      pending_.pop_back();
      const TreePoint& p = *next.point;
      const int index = static_cast<int>(neurite.points.size());
      neurite.points.push_back({{p.at(), p.spine ? -p.diam : p.diam}, next.parent});
      add_type(neurite, p);
      push_children(p, index);
    }
  }

  // Keeps the point's own type code where the input typed each point.
  void add_type(SwcNeurite& neurite, const TreePoint& p) const {
    if (!m_.point_types.empty()) neurite.point_types.push_back(m_.type_code(p, neurite.type));
  }

 private:
  struct Pending {
    const TreePoint* point;
    int parent;
  };

  // A root's `branch` leads to the next root, not to a side branch.
  void push_children(const TreePoint& p, int index) {
    children_.clear();
    open_.clear();
    if (p.parent != nullptr && p.branch != nullptr) open_.push_back(p.branch);
    if (p.child != nullptr) open_.push_back(p.child);
    while (!open_.empty()) {
      const TreePoint* q = open_.back();
      open_.pop_back();
      if (!q->copy) {
        children_.push_back(q);
        continue;
      }
      if (q->branch != nullptr) open_.push_back(q->branch);
      if (q->child != nullptr) open_.push_back(q->child);
    }
    for (auto c = children_.rbegin(); c != children_.rend(); ++c) pending_.push_back({*c, index});
  }

  const Morphology& m_;
  std::vector<Pending> pending_;
  std::vector<const TreePoint*> children_;
  std::vector<const TreePoint*> open_;
};

SwcCell cell_of(const Morphology& m) {
  SwcCell cell;
  if (!m.soma_points.empty()) cell.soma = soma_sphere(m.soma_points);
  SubtreeCopier copier(m);
  std::size_t k = 0;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    const NeuriteType type = m.neurite_type(k++);
    // A root copy follows the root it copies (or another copy of it).
    if (root.copy && !cell.neurites.empty()) {
      copier.append(cell.neurites.back(), root, 0);
      return;
    }
    SwcNeurite& neurite = cell.neurites.emplace_back();
    neurite.type = type;
    neurite.points.push_back({{root.at(), root.diam}, -1});
    copier.add_type(neurite, root);
    copier.append(neurite, root, 0);
  });
  return cell;
}

}  // namespace

SwcCell swc_cell_of(const Morphology& m) {
  SwcCell cell;
  if (try_allocate("allocate_bytes", "SWC points", [&] { cell = cell_of(m); }) != 0) end_run(1);
  return cell;
}

int write_swc_model(std::FILE* out, const Morphology& m) {
  const SwcCell cell = swc_cell_of(m);
  std::string text;
  const SwcWriting what{.input_name = m.input_name,
                        .input_syntax = name_of(m.input_syntax).title,
                        .description = m.description,
                        .soma = cell.soma,
                        .neurites = cell.neurites,
                        .soma_stand_in = m.soma_stand_in};
  if (try_allocate("allocate_bytes", "SWC text", [&] { write_swc(text, what); }) != 0) end_run(1);
  put(out, text);
  return stream_status(out);
}

}  // namespace arborix
