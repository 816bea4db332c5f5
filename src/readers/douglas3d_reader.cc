// Douglas 3D: one point per line, a lower-case type in columns 1 to 3 and x, y, z and the
// diameter in fixed columns, in tenths of a micrometre. A point's number is its line's
// number. An "mto" line opens a tree or a soma outline: the line after it decides which.
#include "morph/tree_builder.h"
#include "readers/read_morphology.h"
#include "readers/reader_support.h"
#include "readers/soma_outline.h"
#include "util/fields.h"
#include "util/numbers.h"

namespace arborix {
namespace {

enum class Type { MTO, DCP, BP, NE, MAE, TAE, BAE, SCP };

constexpr TypeTable<Type, 8> kTypes{{"mto", "dcp", "bp ", "ne ", "mae", "tae", "bae", "scp"}};

using States = TypeSet<Type>;
constexpr States kStart{Type::MTO};
constexpr States kTree{Type::DCP, Type::BP, Type::NE, Type::MAE, Type::TAE, Type::BAE};
constexpr States kSomaOutline{Type::SCP, Type::MAE};
constexpr States kAfterMto = kTree | kSomaOutline;

constexpr double kToMicrometres = 10.0;

DiamPoint read_point(NumberFields& fields, std::string_view line, int number) {
  DiamPoint p;
  p.at.x = fields.read(line, 4, "x", number) / kToMicrometres;
  p.at.y = fields.read(line, 17, "y", number) / kToMicrometres;
  p.at.z = fields.read(line, 28, "z", number) / kToMicrometres;
  p.diam = fields.read(line, 39, "diameter", number) / kToMicrometres;
  return p;
}

class Douglas3dReader {
 public:
  Douglas3dReader(const ReadContext& context, int header_line)
      : context_(context), line_number_(header_line) {}

  Morphology read(LineReader& input);

 private:
  void open_structure(Type type, int mto_number);
  void act(Type type, int number, const DiamPoint& p);

  const ReadContext& context_;
  int line_number_;
  NumberFields fields_{context_};
  int tree_line_{};  // of the "mto" that opened the last tree
  Morphology m_;
  TreeBuilder trees_{m_};
  SomaOutline outline_;
  States state_ = kStart;
  bool mto_pending_{};
  DiamPoint mto_;  // the pending "mto" line's point
  bool outline_open_{};
};

Morphology Douglas3dReader::read(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    const int number = ++line_number_;
    const TypeField field = type_field(line, 1);
    const std::optional<Type> type = kTypes.find(field);
    if (!state_.has(type)) {
      reject_invalid_type("%s: invalid point type %3.3s in line %d\n", context_, field, number);
    }
    const DiamPoint p = read_point(fields_, line, number);
    if (!all_finite({p.at.x, p.at.y, p.at.z, p.diam})) reject_invalid_number(context_, number);
    if (mto_pending_) open_structure(*type, number - 1);
    act(*type, number, p);
  }
  // A point list cut short by a failed read is not a cell.
  if (input.failed()) {
    reject_read_error("read_douglas3d_neuron", context_, input, line_number_ + 1);
  }
  fields_.finish();
  // A list cut off inside a tree: the tree is kept as far as it goes.
  if (!mto_pending_ && state_.has(Type::DCP)) {
    warn_open_neurite(context_, trees_.roots(), tree_line_);
  }
  trees_.finish();
  return std::move(m_);
}

// The "mto" point becomes a root when the line after it continues a tree, else the first
// point of a soma outline.
void Douglas3dReader::open_structure(Type type, int mto_number) {
  mto_pending_ = false;
  if (kTree.has(type)) {
    state_ = kTree;
    tree_line_ = mto_number;
    trees_.root(mto_number, mto_.at, mto_.diam);
    return;
  }
  outline_.start(mto_number, mto_.at);
  state_ = kSomaOutline;
  outline_open_ = true;
}

void Douglas3dReader::act(Type type, int number, const DiamPoint& p) {
  switch (type) {
    case Type::MTO:
      mto_pending_ = true;
      mto_ = p;
      state_ = kAfterMto;
      return;
    case Type::DCP:
    case Type::BP:
      trees_.child(number, p.at, p.diam);
      if (type == Type::BP) trees_.push_branch();
      return;
    case Type::SCP:
      outline_.add(number, p.at);
      return;
    case Type::MAE:
      if (outline_open_) {
        outline_open_ = false;
        outline_.close(m_, number, p.at);
        state_ = kStart;
        return;
      }
      break;
    default:  // NE, TAE, BAE
      break;
  }
  if (trees_.end_point(number, p.at, p.diam)) state_ = kStart;
}

}  // namespace

Morphology read_douglas3d(LineReader& input, int lines_before, const ReadContext& context) {
  return Douglas3dReader(context, lines_before).read(input);
}

}  // namespace arborix
