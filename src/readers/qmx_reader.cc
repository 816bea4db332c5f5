// The point listing of the QMX tracing system: one point per line in fixed columns, a
// three-character type deciding what the point is, trees and soma outlines as blocks.
#include "morph/tree_builder.h"
#include "readers/read_morphology.h"
#include "readers/reader_support.h"
#include "readers/soma_outline.h"
#include "util/fields.h"
#include "util/numbers.h"

namespace arborix {
namespace {

// Turns a fixed-column point listing into a morphology with a small state machine, whose state is
// the set of point types that the next line may have. Each line goes through the type lookup and
// the number fields to act(), which hands tree points to the TreeBuilder and outline points to the
// SomaOutline and picks the next state. Blocks do not nest, since the opening types are allowed
// only between blocks. The enumerators must keep the order of the names in kTypes, because a
// name's index is cast to its enumerator.
enum class Type {
  MTO,
  TTO,
  BTO,
  CP,
  FS,
  SB,
  BP,
  NE,
  ES,
  MAE,
  TAE,
  BAE,
  SOS,
  SCP,
  SOE,
  OS,
  OCP,
  OE,
  DS,
  DCP,
  DE
};

// The whole three-character field is compared, so the leading blanks count: " CP" at index 3 gives
// Type::CP.
constexpr TypeTable<Type, 21> kTypes{{"MTO", "TTO", "BTO", " CP", " FS", " SB", " BP",
                                      " NE", " ES", "MAE", "TAE", "BAE", "SOS", "SCP",
                                      "SOE", " OS", "OCP", " OE", " DS", "DCP", " DE"}};

using States = TypeSet<Type>;
constexpr States kStart{Type::MTO, Type::SOS, Type::OS, Type::DS};
constexpr States kTree{Type::CP, Type::FS,  Type::SB,  Type::BP, Type::NE,
                       Type::ES, Type::MAE, Type::TAE, Type::BAE};
constexpr States kSomaOutline{Type::SCP, Type::SOE};
constexpr States kOtherOutline{Type::OCP, Type::OE};
constexpr States kDsBlock{Type::DCP, Type::DE};

struct PointLine {
  int number{};
  Point3 at;
  double diam{};
};

PointLine read_point(NumberFields& fields, std::string_view line, int number, int line_number) {
  PointLine p{number, {}, 0.0};
  p.at.x = fields.read(line, 17, "x", line_number);
  p.at.y = fields.read(line, 25, "y", line_number);
  p.at.z = fields.read(line, 33, "z", line_number);
  p.diam = fields.read(line, 41, "diameter", line_number);
  return p;
}

class QmxReader {
 public:
  QmxReader(const ReadContext& context, int header_line)
      : context_(context), line_number_(header_line) {}

  Morphology read(LineReader& input);

 private:
  void act(Type type, const PointLine& p);
  void warn_if_open() const;

  const ReadContext& context_;
  int line_number_;
  NumberFields fields_{context_};
  int tree_line_{};  // of the last "MTO"
  Morphology m_;
  TreeBuilder trees_{m_};
  SomaOutline outline_;
  States state_ = kStart;
};

Morphology QmxReader::read(LineReader& input) {
  std::string_view line;
  int number = 0;
  for (;;) {
    if (!input.read(line)) reject_read_error("read_neuron", context_, input, line_number_);
    // Lines that read as 0 are passed over before the first point; after it, such a line ends the
    // listing.
    number = read_int(line);
    if (number != 0) break;
    ++line_number_;
  }
  do {
    ++line_number_;
    report_progress(context_, line_number_);
    const TypeField field = type_field(line, 9);
    const std::optional<Type> type = kTypes.find(field);
    // An unknown name has no type and fails here like a misplaced one, so *type below has a value.
    if (!state_.has(type)) {
      reject_invalid_type("%s: invalid point type %3.3s in line %d\n", context_, field,
                          line_number_);
    }
    const PointLine p = read_point(fields_, line, number, line_number_);
    if (!all_finite({p.at.x, p.at.y, p.at.z, p.diam}))
      reject_invalid_number(context_, line_number_);
    act(*type, p);
  } while (input.read(line) && (number = read_int(line)) != 0);
  // A listing cut short by a failed read is not a cell.
  if (input.failed()) reject_read_error("read_neuron", context_, input, line_number_ + 1);
  fields_.finish();
  warn_if_open();
  trees_.finish();
  // m_ is a member, so a plain return would copy it.
  return std::move(m_);
}

void QmxReader::act(Type type, const PointLine& p) {
  switch (type) {
    case Type::MTO:
      state_ = kTree;
      tree_line_ = line_number_;
      trees_.root(p.number, p.at, p.diam);
      return;
    case Type::CP:
    case Type::FS:
    case Type::SB:
    case Type::BP:
      // The minus sign marks a spine point: an SB of 0.8 goes in as -0.8.
      trees_.child(p.number, p.at, type == Type::SB ? -p.diam : p.diam);
      if (type == Type::BP) trees_.push_branch();
      return;
    case Type::NE:
    case Type::ES:
    case Type::MAE:
    case Type::TAE:
    case Type::BAE:
      // While end_point() returns false the state stays kTree and the tree goes on; true lets the
      // next line open a new block.
      if (trees_.end_point(p.number, p.at, p.diam)) state_ = kStart;
      return;
    case Type::SOS:
      outline_.start(p.number, p.at);
      state_ = kSomaOutline;
      return;
    case Type::SCP:
      outline_.add(p.number, p.at);
      return;
    case Type::SOE:
      // Only here does the outline reach m_.
      outline_.close(m_, p.number, p.at);
      state_ = kStart;
      return;
    case Type::OS:
      // This block and the DS block have their lines checked but add nothing to m_.
      state_ = kOtherOutline;
      return;
    case Type::DS:
      state_ = kDsBlock;
      return;
    case Type::OE:
    case Type::DE:
      state_ = kStart;
      return;
    default:  // OCP, DCP
      return;
  }
}

// A listing cut off inside a tree: the tree is kept as far as it goes.
void QmxReader::warn_if_open() const {
  // CP is in kTree alone, so a state that has it means that a tree is open.
  if (state_.has(Type::CP)) warn_open_neurite(context_, trees_.roots(), tree_line_);
}

}  // namespace

Morphology read_qmx(LineReader& input, int lines_before, const ReadContext& context) {
  return QmxReader(context, lines_before).read(input);
}

}  // namespace arborix
