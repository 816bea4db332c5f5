// The point listing of the QMX tracing system: one point per line in fixed columns, a
// three-character type deciding what the point is, trees and soma outlines as blocks.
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

constexpr std::string_view kTypes =
    "MTOTTOBTO CP FS SB BP NE ESMAETAEBAESOSSCPSOE OSOCP OE DSDCP DE";

enum Type {
  MTO = 0,
  TTO = 3,
  BTO = 6,
  CP = 9,
  FS = 12,
  SB = 15,
  BP = 18,
  NE = 21,
  ES = 24,
  MAE = 27,
  TAE = 30,
  BAE = 33,
  SOS = 36,
  SCP = 39,
  SOE = 42,
  OS = 45,
  OCP = 48,
  OE = 51,
  DS = 54,
  DCP = 57,
  DE = 60
};

struct States {
  CharSet start = state_set({MTO, SOS, OS, DS});
  CharSet tree = state_set({CP, FS, SB, BP, NE, ES, MAE, TAE, BAE});
  CharSet soma_outline = state_set({SCP, SOE});
  CharSet other_outline = state_set({OCP, OE});
  CharSet ds_block = state_set({DCP, DE});
};

struct PointLine {
  int number = 0;
  double x = 0.0, y = 0.0, z = 0.0, diam = 0.0;
};

PointLine read_point(std::string_view line, int number) {
  return {number, read_double(from_column(line, 17)), read_double(from_column(line, 25)),
          read_double(from_column(line, 33)), read_double(from_column(line, 41))};
}

class QmxReader {
 public:
  QmxReader(Neuron& neuron, int header_line) : neuron_(neuron), line_number_(header_line) {}

  int read(LineReader& input);

 private:
  int act(int type, const PointLine& p);
  int end_point(const PointLine& p);

  Neuron& neuron_;
  int line_number_;
  States states_;
  CharSet state_ = states_.start;
  TreePoint* current_ = nullptr;
  TreePoint* last_root_ = nullptr;
  SomaOutline outline_;
  int n_tree_points_ = 0;
  int n_end_points_ = 0;
};

int QmxReader::read(LineReader& input) {
  std::string_view line;
  int number = 0;
  for (;;) {
    if (!input.read(line)) return report_read_error("read_neuron", neuron_, input, line_number_);
    number = read_int(line);
    if (number != 0) break;
    ++line_number_;
  }
  do {
    ++line_number_;
    report_progress(neuron_, line_number_);
    const TypeField type = type_field(line, 9);
    const int code = point_type_code(kTypes, as_view(type));
    if (!charset_has(state_, code)) {
      report_invalid_type("%s: invalid point type %3.3s in line %d\n", neuron_, type, line_number_);
      return 1;
    }
    const PointLine p = read_point(line, number);
    if (!all_finite({p.x, p.y, p.z, p.diam})) return report_invalid_number(neuron_, line_number_);
    if (act(code, p) != 0) return 1;
  } while (input.read(line) && (number = read_int(line)) != 0);
  // A listing cut short by a failed read is not a cell.
  if (input.failed()) return report_read_error("read_neuron", neuron_, input, line_number_ + 1);
  neuron_.n_tree_points = n_tree_points_;
  neuron_.n_branches = n_end_points_;
  return 0;
}

int QmxReader::act(int type, const PointLine& p) {
  switch (type) {
    case MTO:
      ++n_tree_points_;
      state_ = states_.tree;
      return new_tree_root(neuron_, p.number, current_, last_root_, p.x, p.y, p.z, p.diam);
    case CP:
    case FS:
    case SB:
    case BP: {
      ++n_tree_points_;
      const double diam = type == SB ? -p.diam : p.diam;
      if (new_child_point(neuron_, p.number, current_, p.x, p.y, p.z, diam) != 0) return 1;
      if (type == BP) push_branch(current_);
      return 0;
    }
    case NE:
    case ES:
    case MAE:
    case TAE:
    case BAE:
      return end_point(p);
    case SOS:
      outline_.start(p.number, p.x, p.y, p.z);
      state_ = states_.soma_outline;
      return 0;
    case SCP:
      outline_.add(p.number, p.x, p.y, p.z);
      return 0;
    case SOE:
      outline_.close(neuron_, p.number, p.x, p.y, p.z);
      state_ = states_.start;
      return 0;
    case OS:
      state_ = states_.other_outline;
      return 0;
    case DS:
      state_ = states_.ds_block;
      return 0;
    case OE:
    case DE:
      state_ = states_.start;
      return 0;
    default:  // OCP, DCP
      return 0;
  }
}

int QmxReader::end_point(const PointLine& p) {
  ++n_end_points_;
  ++n_tree_points_;
  bool tree_done = false;
  const int status = add_end_point(neuron_, p.number, current_, p.x, p.y, p.z, p.diam, tree_done);
  if (tree_done) state_ = states_.start;
  return status;
}

}  // namespace

int read_qmx_neuron(LineReader& input, Neuron& neuron, int header_line) {
  neuron.input_syntax = 0;
  return QmxReader(neuron, header_line).read(input);
}

}  // namespace arborix
