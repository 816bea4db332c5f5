// Nevin: free-format lines of a point number, a one-letter type and x, y, z and the
// diameter. The soma is a run of 3D points with diameters; the trees follow their
// branch points on a stack.
#include <cmath>
#include <string>

#include "morph/soma.h"
#include "morph/tree_builder.h"
#include "readers/read_morphology.h"
#include "readers/reader_support.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr std::string_view kTypes = "SCBTFcf";

struct PointLine {
  int number{};
  char type = '\0';
  Point3 at;
  double diam{};
};

// Matches the text as sscanf does with "%d \t %c %lf %lf %lf %lf": white space is what
// isspace() takes in the C locale, and the text ends at its first NUL.
class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

  bool integer(int& value) {
    std::size_t used = 0;
    value = read_int(text_.substr(at_), used);
    at_ += used;
    return used != 0;
  }

  bool character(char& c) {
    skip_space();
    if (at_ >= text_.size()) return false;
    c = text_[at_++];
    return true;
  }

  // A finite decimal number that ends its field: "inf", "nan" and hexadecimal forms
  // ("0x10" would read as 0 and leave "x10") end the scan like text that is no number.
  bool decimal(double& value) {
    skip_space();
    std::size_t used = 0;
    value = read_double(text_.substr(at_), used);
    // read_double reads decimal forms only, so the value is finite unless the text was an
    // infinity, a NaN or out of range.
    if (used == 0 || !std::isfinite(value) ||
        (at_ + used < text_.size() && !is_c_space(text_[at_ + used]))) {
      return false;
    }
    at_ += used;
    return true;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_c_space(text_[at_])) ++at_;
  }

  std::string_view text_;
  std::size_t at_{};
};

// The number of fields converted; a complete point line has six.
int scan_point_line(std::string_view line, PointLine& p) {
  Scan scan(line);
  if (!scan.integer(p.number)) return 0;
  if (!scan.character(p.type)) return 1;
  if (!scan.decimal(p.at.x)) return 2;
  if (!scan.decimal(p.at.y)) return 3;
  if (!scan.decimal(p.at.z)) return 4;
  return scan.decimal(p.diam) ? 6 : 5;
}

class NevinReader {
 public:
  NevinReader(const ReadContext& context, int header_line)
      : context_(context), line_number_(header_line) {}

  Morphology read(LineReader& input);

 private:
  void act(const PointLine& p);
  void soma_point(const PointLine& p);
  void tree_point(const PointLine& p);
  void end_point(const PointLine& p);
  static bool known_type(char type) {
    return type != '\0' && kTypes.find(type) != std::string_view::npos;
  }
  [[noreturn]] void reject_syntax(std::string_view line) const;

  const ReadContext& context_;
  int line_number_;
  Morphology m_;
  TreeBuilder trees_{m_};
  bool new_tree_ = true;
  bool soma_open_{};
  int tree_line_{};  // of the last tree's first point
};

void NevinReader::reject_syntax(std::string_view line) const {
  const std::string name(context_.input_name);
  std::string message =
      format_message("read_nevin: syntax error in %s at line %d:\n", name.c_str(), line_number_);
  message.append(line);
  message += "\n\n";
  throw RunError{1, std::move(message)};
}

Morphology NevinReader::read(LineReader& input) {
  std::string_view line;
  bool failed = !skip_to_digit_line(input, line, line_number_);
  if (!failed) {
    do {
      ++line_number_;
      PointLine p;
      if (scan_point_line(line, p) < 6) reject_syntax(line);
      if (!known_type(p.type)) {
        const std::string name(context_.input_name);
        throw RunError{1, format_message("%s: invalid point type '%c' in line %d\n", name.c_str(),
                                         p.type, line_number_)};
      }
      act(p);
    } while (input.read(line));
    failed = input.failed();
  }
  // A list cut off inside a tree: the tree is kept as far as it goes.
  if (!failed && !new_tree_) warn_open_neurite(context_, trees_.roots(), tree_line_);
  trees_.finish();
  if (failed) reject_read_error("read_nevin", context_, input, line_number_);
  return std::move(m_);
}

void NevinReader::act(const PointLine& p) {
  switch (p.type) {
    case 'S':
      // Only the first "S" opens the soma.
      if (m_.soma_points.empty()) {
        soma_open_ = true;
        m_.soma_first = p.number;
      }
      soma_point(p);
      return;
    case 'B':
      if (soma_open_) {
        soma_point(p);
        return;
      }
      tree_point(p);
      trees_.push_branch();
      return;
    case 'C':
      soma_open_ = false;
      tree_point(p);
      return;
    case 'T':
      if (soma_open_) {
        soma_open_ = false;
        soma_point(p);
        return;
      }
      end_point(p);
      return;
    default:  // F, c, f
      return;
  }
}

void NevinReader::soma_point(const PointLine& p) {
  m_.soma_last = p.number;
  add_soma_point(m_, {p.at.x, p.at.y, p.at.z, p.diam});
}

// A point after a popped root starts a copy of that root (see TreeBuilder::child).
void NevinReader::tree_point(const PointLine& p) {
  if (new_tree_) {
    new_tree_ = false;
    tree_line_ = line_number_;
    trees_.root(p.number, p.at, p.diam);
    return;
  }
  trees_.child(p.number, p.at, p.diam);
}

void NevinReader::end_point(const PointLine& p) {
  if (trees_.current() == nullptr) {
    const std::string name(context_.input_name);
    throw RunError{1, format_message("%s: end point before any tree point in line %d\n",
                                     name.c_str(), line_number_)};
  }
  if (trees_.end_point(p.number, p.at, p.diam)) new_tree_ = true;
}

}  // namespace

Morphology read_nevin(LineReader& input, int lines_before, const ReadContext& context) {
  return NevinReader(context, lines_before).read(input);
}

}  // namespace arborix
