// Douglas 2D: a list of cylindrical segments, each given by its length and diameter, with
// no coordinates. The first data line is the soma; the lines end at the end marker. Each
// segment becomes two points, and a dendrogram layout gives them plane coordinates.
#include "readers/douglas2d_reader.h"

#include "morph/soma.h"
#include "morph/tree_builder.h"
#include "morph/tree_walk.h"
#include "readers/read_morphology.h"
#include "readers/reader_support.h"
#include "util/alloc.h"
#include "util/fields.h"
#include "util/numbers.h"

namespace arborix {
namespace {

enum class Type { SOM, BP, NE, MAE, TAE, BAE };

constexpr TypeTable<Type, 6> kTypes{{"som", "bp ", "ne ", "mae", "tae", "bae"}};

using States = TypeSet<Type>;
constexpr States kStart{Type::SOM};
constexpr States kTree{Type::BP, Type::NE, Type::MAE, Type::TAE, Type::BAE};

constexpr std::string_view kEndMarker = "end 1 1 1 1 ";
constexpr double kToMicrometres = 10000.0;

struct SegmentLine {
  double length{};
  double diam{};
  std::string_view identifier;  // the text before the first blank
};

SegmentLine read_segment(NumberFields& fields, std::string_view line, int number) {
  // The line end counts as a blank: a line without one is its own identifier.
  return {fields.read(line, 32, "length", number) * kToMicrometres,
          fields.read(line, 41, "diameter", number) * kToMicrometres,
          line.substr(0, line.find(' '))};
}

class Douglas2dReader {
 public:
  Douglas2dReader(const ReadContext& context, int header_line)
      : context_(context), line_number_(header_line) {}

  Morphology read(LineReader& input);

 private:
  void act(Type type, const SegmentLine& s);
  void add_segment(const SegmentLine& s);
  void add_segment_point(int number, const SegmentLine& s, double length);

  const ReadContext& context_;
  int line_number_;
  NumberFields fields_{context_};
  int tree_line_{};  // of the last tree's first segment
  Morphology m_;
  TreeBuilder trees_{m_};
  States state_ = kStart;
  bool new_tree_ = true;
  bool branch_ended_ = true;  // the last segment ended its branch
  bool marker_seen_{};
  int n_segments_{};
};

Morphology Douglas2dReader::read(LineReader& input) {
  std::string_view line;
  if (!skip_to_digit_line(input, line, line_number_)) {
    reject_read_error("read_rd_neuron", context_, input, line_number_);
  }
  do {
    if (line.starts_with(kEndMarker)) {
      marker_seen_ = true;
      break;
    }
    ++line_number_;
    const TypeField field = type_field(line, 51);
    const std::optional<Type> type = kTypes.find(field);
    if (!state_.has(type)) {
      reject_invalid_type("%s: invalid point type |%3.3s| in line %d\n", context_, field,
                          line_number_);
    }
    const SegmentLine s = read_segment(fields_, line, line_number_);
    if (!all_finite({s.length, s.diam})) reject_invalid_number(context_, line_number_);
    act(*type, s);
  } while (input.read(line));
  // A segment list cut short by a failed read is not a cell.
  if (input.failed()) reject_read_error("read_rd_neuron", context_, input, line_number_ + 1);
  fields_.finish();
  // A list cut off inside a tree: the tree is kept as far as it goes. A chain is written as
  // branch points that stay parked, so only a last branch without its end, or a missing end
  // marker after an unfinished tree, shows the cut.
  if (!new_tree_ && (!branch_ended_ || !marker_seen_)) {
    warn_open_neurite(context_, trees_.roots(), tree_line_);
  }
  trees_.finish();
  layout_douglas2d(m_);
  return std::move(m_);
}

void Douglas2dReader::act(Type type, const SegmentLine& s) {
  switch (type) {
    case Type::SOM:
      m_.soma_diam = s.diam;
      m_.soma_length = s.length;
      m_.soma_first = m_.soma_last = n_segments_;
      state_ = kTree;
      return;
    case Type::BP:
      add_segment(s);
      trees_.push_branch();
      branch_ended_ = false;
      return;
    default:  // NE, MAE, TAE, BAE
      add_segment(s);
      branch_ended_ = true;
      if (trees_.end_branch()) new_tree_ = true;
      return;
  }
}

// Segment n hangs below the current point as a start point (-n, length 0) and its end
// point (n); below a root, the root itself is the start point. The end point becomes
// current. Coordinates come from the layout once the whole cell is read; the diameter is
// kept as given, and a segment named "SB" is a spine.
void Douglas2dReader::add_segment(const SegmentLine& s) {
  const int segment = ++n_segments_;
  if (new_tree_) {
    trees_.root(-segment, {}, s.diam);
    new_tree_ = false;
    tree_line_ = line_number_;
  }
  if (trees_.current()->point_number > 0) add_segment_point(-segment, s, 0.0);
  add_segment_point(segment, s, s.length);
}

void Douglas2dReader::add_segment_point(int number, const SegmentLine& s, double length) {
  trees_.child(number, {}, 0.0);
  TreePoint& point = *trees_.current();
  point.length = length;
  point.diam = s.diam;
  point.spine = s.identifier == "SB";
}

// The widest diameter on the chain from p along child links, the chain's last point left
// out; 0 for none.
double chain_width(const TreePoint* p) {
  double width = 0.0;
  for (; p->child != nullptr; p = p->child) {
    if (p->diam > width) width = p->diam;
  }
  return width;
}

// Places the chain from `first` along child links at the next ordinate, which rises from y
// by 1.2 times half of `width`; returns its last point.
TreePoint* place_chain(TreePoint* first, double width, double& y) {
  const double ordinate = y + 1.2 * width / 2.0;
  y = ordinate;
  TreePoint* p = first;
  for (;;) {
    p->x = p->parent->x + p->length;
    p->y = ordinate;
    if (p->child == nullptr) return p;
    p = p->child;
  }
}

// The chain from `first`, then each side branch off it, from the chain's tip back to
// `first` and each with everything below it, take the next ordinates in turn. A side
// branch's width is that of the chain it leaves, from its branch point down. A branch
// point keeps the ordinate of its own chain, a root that of its tree's first chain.
void layout_rd_branch(TreePoint* first, double x0, double& y) {
  TreePoint* start = first->parent;
  start->x = x0;
  // The context of a chain is the running maximum of its diameters from the tip back,
  // which is the width of the chain below each branch point met on the way.
  walk_paths(
      first, chain_width(start),
      [&](TreePoint* chain, double& width, TreePoint*& tip) {
        tip = place_chain(chain, width, y);
        width = 0.0;
        return 0;
      },
      [](const TreePoint* q, double& width) {
        const double side = width;
        if (q->parent->diam > width) width = q->parent->diam;
        return side;
      });
  start->y = first->y;
}

}  // namespace

void layout_douglas2d(Morphology& m) {
  const double d = m.soma_diam;
  const double l = m.soma_length;
  if (try_grow(m.soma_points, "soma 3D list", [&] {
        m.soma_points.assign({{0.0, d / 2.0, 0.0, d}, {l, d / 2.0, 0.0, d}});
      }) != 0) {
    end_run(1);
  }
  double y = d;
  // The layout places the points that the morphology owns; it runs before the reader
  // hands the morphology on.
  for_each_primary_neurite(m, [&](TreePoint& root) { layout_rd_branch(root.child, l, y); });
}

Morphology read_douglas2d(LineReader& input, int lines_before, const ReadContext& context) {
  return Douglas2dReader(context, lines_before).read(input);
}

}  // namespace arborix
