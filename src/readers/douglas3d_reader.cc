// Douglas 3D: one point per line, a lower-case type in columns 1 to 3 and x, y, z and the
// diameter in fixed columns, in tenths of a micrometre. A point's number is its line's
// number. An "mto" line opens a tree or a soma outline: the line after it decides which.
#include <cstdio>

#include "morph/branch_stack.h"
#include "morph/builders.h"
#include "morph/charset.h"
#include "readers/reader_support.h"
#include "readers/readers.h"
#include "readers/soma_outline.h"
#include "util/fields.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr std::string_view kTypes = "mtodcpbp ne maetaebaescp";

enum Type { MTO = 0, DCP = 3, BP = 6, NE = 9, MAE = 12, TAE = 15, BAE = 18, SCP = 21 };

constexpr double kToMicrometres = 10.0;

struct States {
  States() {
    charset_copy(after_mto, tree);
    charset_union(after_mto, soma_outline);
  }

  CharSet start = state_set({MTO});
  CharSet tree = state_set({DCP, BP, NE, MAE, TAE, BAE});
  CharSet soma_outline = state_set({SCP, MAE});
  CharSet after_mto;
};

struct PointLine {
  double x = 0.0, y = 0.0, z = 0.0, diam = 0.0;
};

PointLine read_point(std::string_view line) {
  return {read_double(from_column(line, 4)) / kToMicrometres,
          read_double(from_column(line, 17)) / kToMicrometres,
          read_double(from_column(line, 28)) / kToMicrometres,
          read_double(from_column(line, 39)) / kToMicrometres};
}

class Douglas3dReader {
 public:
  Douglas3dReader(Neuron& neuron, int header_line) : neuron_(neuron), line_number_(header_line) {}

  int read(LineReader& input);

 private:
  int open_structure(int type, int mto_number);
  int act(int type, int number, const PointLine& p);
  int end_point(int number, const PointLine& p);

  Neuron& neuron_;
  int line_number_;
  States states_;
  CharSet state_ = states_.start;
  TreePoint* current_ = nullptr;
  TreePoint* last_root_ = nullptr;
  bool mto_pending_ = false;
  PointLine mto_;  // the pending "mto" line's point
  bool outline_open_ = false;
  SomaOutline outline_;
  int n_tree_points_ = 0;
  int n_end_points_ = 0;
};

int Douglas3dReader::read(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    const int number = ++line_number_;
    const TypeField type = type_field(line, 1);
    const int code = point_type_code(kTypes, as_view(type));
    if (!charset_has(state_, code)) {
      report_invalid_type("%s: invalid point type %3.3s in line %d\n", neuron_, type, number);
      return 1;
    }
    const PointLine p = read_point(line);
    if (!all_finite({p.x, p.y, p.z, p.diam})) return report_invalid_number(neuron_, number);
    if (mto_pending_ && open_structure(code, number - 1) != 0) return 1;
    if (act(code, number, p) != 0) return 1;
  }
  // A point list cut short by a failed read is not a cell.
  if (input.failed()) {
    return report_read_error("read_douglas3d_neuron", neuron_, input, line_number_ + 1);
  }
  neuron_.n_tree_points = n_tree_points_;
  neuron_.n_branches = n_end_points_;
  return 0;
}

// The "mto" point becomes a root when the line after it continues a tree, else the first
// point of a soma outline.
int Douglas3dReader::open_structure(int type, int mto_number) {
  mto_pending_ = false;
  if (charset_has(states_.tree, type)) {
    ++n_tree_points_;
    state_ = states_.tree;
    return new_tree_root(neuron_, mto_number, current_, last_root_, mto_.x, mto_.y, mto_.z,
                         mto_.diam);
  }
  outline_.start(mto_number, mto_.x, mto_.y, mto_.z);
  state_ = states_.soma_outline;
  outline_open_ = true;
  return 0;
}

int Douglas3dReader::act(int type, int number, const PointLine& p) {
  switch (type) {
    case MTO:
      mto_pending_ = true;
      mto_ = p;
      state_ = states_.after_mto;
      return 0;
    case DCP:
    case BP:
      ++n_tree_points_;
      if (new_child_point(neuron_, number, current_, p.x, p.y, p.z, p.diam) != 0) return 1;
      if (type == BP) push_branch(current_);
      return 0;
    case SCP:
      outline_.add(number, p.x, p.y, p.z);
      return 0;
    case MAE:
      if (outline_open_) {
        outline_open_ = false;
        outline_.close(neuron_, number, p.x, p.y, p.z);
        state_ = states_.start;
        return 0;
      }
      return end_point(number, p);
    default:  // NE, TAE, BAE
      return end_point(number, p);
  }
}

int Douglas3dReader::end_point(int number, const PointLine& p) {
  ++n_end_points_;
  ++n_tree_points_;
  bool tree_done = false;
  const int status = add_end_point(neuron_, number, current_, p.x, p.y, p.z, p.diam, tree_done);
  if (tree_done) state_ = states_.start;
  return status;
}

}  // namespace

int read_douglas3d_neuron(LineReader& input, Neuron& neuron, int header_line) {
  neuron.input_syntax = 2;
  return Douglas3dReader(neuron, header_line).read(input);
}

}  // namespace arborix
