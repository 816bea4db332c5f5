// Douglas 2D: a list of cylindrical segments, each given by its length and diameter, with
// no coordinates. The first data line is the soma; the lines end at the end marker. Each
// segment becomes two points, and a dendrogram layout gives them plane coordinates.
#include "readers/douglas2d_reader.h"

#include <cstdio>

#include "morph/branch_stack.h"
#include "morph/builders.h"
#include "morph/charset.h"
#include "morph/tree_walk.h"
#include "readers/reader_support.h"
#include "readers/readers.h"
#include "util/alloc.h"
#include "util/dynstring.h"
#include "util/fields.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr std::string_view kTypes = "sombp ne maetaebae";

enum Type { SOM = 0, BP = 3, NE = 6, MAE = 9, TAE = 12, BAE = 15 };

constexpr std::string_view kEndMarker = "end 1 1 1 1 ";
constexpr double kToMicrometres = 10000.0;

struct SegmentLine {
  double length = 0.0;
  double diam = 0.0;
  std::string_view identifier;  // the text before the first blank
};

SegmentLine read_segment(std::string_view line) {
  // The line end counts as a blank: a line without one is its own identifier.
  return {read_double(from_column(line, 32)) * kToMicrometres,
          read_double(from_column(line, 41)) * kToMicrometres, line.substr(0, line.find(' '))};
}

// One point of a segment below `current`, which it becomes. Coordinates come from the
// layout once the whole cell is read; the diameter is kept as given.
int add_segment_point(Neuron& neuron, int number, TreePoint*& current, double length, double diam,
                      std::string_view identifier) {
  if (new_child_point(neuron, number, current, 0.0, 0.0, 0.0, 0.0) != 0) return 1;
  current->length = length;
  current->diam = diam;
  return strsave(current->point_type, identifier);
}

int new_rd_root(int segment, Neuron& neuron, TreePoint*& current, TreePoint*& last_root,
                double diam) {
  return new_tree_root(neuron, -segment, current, last_root, 0.0, 0.0, 0.0, diam);
}

// Segment n hangs below the current point as a start point (-n, length 0) and its end
// point (n); below a root, the root itself is the start point. The end point becomes
// current.
int new_rd_segment(Neuron& neuron, int segment, TreePoint*& current, double length, double diam,
                   std::string_view identifier) {
  if (current->point_number > 0 &&
      add_segment_point(neuron, -segment, current, 0.0, diam, identifier) != 0) {
    return 1;
  }
  return add_segment_point(neuron, segment, current, length, diam, identifier);
}

class Douglas2dReader {
 public:
  Douglas2dReader(Neuron& neuron, int header_line) : neuron_(neuron), line_number_(header_line) {}

  int read(LineReader& input);

 private:
  int act(int type, const SegmentLine& s);
  int add_segment(const SegmentLine& s);

  Neuron& neuron_;
  int line_number_;
  CharSet start_ = state_set({SOM});
  CharSet tree_ = state_set({BP, NE, MAE, TAE, BAE});
  CharSet state_ = start_;
  TreePoint* current_ = nullptr;
  TreePoint* last_root_ = nullptr;
  bool new_tree_ = true;
  int n_segments_ = 0;
  int n_tree_points_ = 0;
  int n_end_points_ = 0;
};

int Douglas2dReader::read(LineReader& input) {
  std::string_view line;
  if (!skip_to_digit_line(input, line, line_number_)) {
    return report_read_error("read_rd_neuron", neuron_, input, line_number_);
  }
  do {
    if (line.starts_with(kEndMarker)) break;
    ++line_number_;
    const TypeField type = type_field(line, 51);
    const int code = point_type_code(kTypes, as_view(type));
    if (!charset_has(state_, code)) {
      report_invalid_type("%s: invalid point type |%3.3s| in line %d\n", neuron_, type,
                          line_number_);
      return 1;
    }
    const SegmentLine s = read_segment(line);
    if (!all_finite({s.length, s.diam})) return report_invalid_number(neuron_, line_number_);
    if (act(code, s) != 0) return 1;
  } while (input.read(line));
  // A segment list cut short by a failed read is not a cell.
  if (input.failed()) return report_read_error("read_rd_neuron", neuron_, input, line_number_ + 1);
  neuron_.n_branches = n_end_points_;
  neuron_.n_tree_points = n_tree_points_;
  layout_rd_neuron(neuron_);
  return 0;
}

int Douglas2dReader::act(int type, const SegmentLine& s) {
  switch (type) {
    case SOM:
      neuron_.soma_diam = s.diam;
      neuron_.soma_length = s.length;
      neuron_.soma_first = neuron_.soma_last = n_segments_;
      state_ = tree_;
      return 0;
    case BP:
      if (add_segment(s) != 0) return 1;
      push_branch(current_);
      return 0;
    default:  // NE, MAE, TAE, BAE
      ++n_end_points_;
      if (add_segment(s) != 0) return 1;
      if (branch_stack_empty()) {
        new_tree_ = true;
        return 0;
      }
      return pop_branch(current_);
  }
}

int Douglas2dReader::add_segment(const SegmentLine& s) {
  n_tree_points_ += 2;
  ++n_segments_;
  if (new_tree_) {
    if (new_rd_root(n_segments_, neuron_, current_, last_root_, s.diam) != 0) return 1;
    new_tree_ = false;
  }
  return new_rd_segment(neuron_, n_segments_, current_, s.length, s.diam, s.identifier);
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

void layout_rd_neuron(Neuron& neuron) {
  const double d = neuron.soma_diam;
  const double l = neuron.soma_length;
  if (try_grow(neuron.soma_points, "soma 3D list", [&] {
        neuron.soma_points.assign({{0.0, d / 2.0, 0.0, d}, {l, d / 2.0, 0.0, d}});
      }) != 0) {
    end_run(1);
  }
  neuron.n_soma_points = 2;
  double y = d;
  for (TreePoint* root = neuron.trees; root != nullptr && root->child != nullptr;
       root = root->branch) {
    layout_rd_branch(root->child, l, y);
  }
}

int read_rd_neuron(LineReader& input, Neuron& neuron, int header_line) {
  neuron.input_syntax = 1;
  neuron.average_z = 0;
  return Douglas2dReader(neuron, header_line).read(input);
}

}  // namespace arborix
