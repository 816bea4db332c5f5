// Nevin: free-format lines of a point number, a one-letter type and x, y, z and the
// diameter. The soma is a run of 3D points with diameters; the trees follow their
// branch points on a stack.
#include <cstdio>

#include "morph/branch_stack.h"
#include "morph/builders.h"
#include "morph/charset.h"
#include "readers/reader_support.h"
#include "readers/readers.h"
#include "util/numbers.h"

namespace arborix {
namespace {

constexpr std::string_view kTypes = "SCBTFcf";

struct PointLine {
  int number = 0;
  char type = '\0';
  double x = 0.0, y = 0.0, z = 0.0, diam = 0.0;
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

  // A number as strtod reads it, taken only when it is a finite decimal one: "inf",
  // "nan" and hexadecimal forms end the scan like text that is no number at all.
  bool decimal(double& value) {
    skip_space();
    std::size_t used = 0;
    value = read_double(text_.substr(at_), used);
    const std::string_view number = text_.substr(at_, used);
    if (used == 0 || number.find_first_not_of("0123456789+-.eE") != std::string_view::npos ||
        !all_finite({value})) {
      return false;
    }
    at_ += used;
    return true;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The number of fields converted; a complete point line has six.
int scan_point_line(std::string_view line, PointLine& p) {
  Scan scan(line);
  if (!scan.integer(p.number)) return 0;
  if (!scan.character(p.type)) return 1;
  if (!scan.decimal(p.x)) return 2;
  if (!scan.decimal(p.y)) return 3;
  if (!scan.decimal(p.z)) return 4;
  return scan.decimal(p.diam) ? 6 : 5;
}

class NevinReader {
 public:
  NevinReader(Neuron& neuron, int header_line) : neuron_(neuron), line_number_(header_line) {
    charset_copy(types_, charset_from_string(kTypes));
  }

  int read(LineReader& input);

 private:
  int act(const PointLine& p);
  void soma_point(const PointLine& p);
  int tree_point(const PointLine& p);
  int end_point(const PointLine& p);
  int attach(const PointLine& p);
  bool known_type(char type) const {
    // The set folds codes beyond 127 onto letters; such a byte is no type.
    return static_cast<unsigned char>(type) < 128 && charset_has(types_, type);
  }

  Neuron& neuron_;
  int line_number_;
  CharSet types_;
  TreePoint* current_ = nullptr;
  TreePoint* last_root_ = nullptr;
  bool new_tree_ = true;
  bool soma_open_ = false;
  int n_tree_points_ = 0;
  int n_end_points_ = 0;
};

int NevinReader::read(LineReader& input) {
  std::string_view line;
  bool failed = !skip_to_digit_line(input, line, line_number_);
  if (!failed) {
    do {
      ++line_number_;
      PointLine p;
      if (scan_point_line(line, p) < 6) {
        std::fprintf(stderr, "read_nevin: syntax error in %s at line %d:\n",
                     neuron_.input_name.c_str(), line_number_);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputs("\n\n", stderr);
        return 1;
      }
      if (!known_type(p.type)) {
        std::fprintf(stderr, "%s: invalid point type '%c' in line %d\n", neuron_.input_name.c_str(),
                     p.type, line_number_);
        return 1;
      }
      if (act(p) != 0) return 1;
    } while (input.read(line));
    failed = input.failed();
  }
  neuron_.n_branches = n_end_points_;
  neuron_.n_tree_points = n_tree_points_;
  if (failed) return report_read_error("read_nevin", neuron_, input, line_number_);
  return 0;
}

int NevinReader::act(const PointLine& p) {
  switch (p.type) {
    case 'S':
      // Only the first "S" opens the soma.
      if (neuron_.n_soma_points == 0) {
        soma_open_ = true;
        neuron_.soma_first = p.number;
      }
      soma_point(p);
      return 0;
    case 'B':
      if (soma_open_) {
        soma_point(p);
        return 0;
      }
      if (tree_point(p) != 0) return 1;
      push_branch(current_);
      return 0;
    case 'C':
      soma_open_ = false;
      return tree_point(p);
    case 'T':
      if (soma_open_) {
        soma_open_ = false;
        soma_point(p);
        return 0;
      }
      return end_point(p);
    default:  // F, c, f
      return 0;
  }
}

void NevinReader::soma_point(const PointLine& p) {
  neuron_.soma_last = p.number;
  add_soma_point(neuron_, p.x, p.y, p.z, p.diam);
}

int NevinReader::tree_point(const PointLine& p) {
  ++n_tree_points_;
  if (new_tree_) {
    new_tree_ = false;
    return new_tree_root(neuron_, p.number, current_, last_root_, p.x, p.y, p.z, p.diam);
  }
  return attach(p);
}

int NevinReader::end_point(const PointLine& p) {
  if (current_ == nullptr) {
    std::fprintf(stderr, "%s: end point before any tree point in line %d\n",
                 neuron_.input_name.c_str(), line_number_);
    return 1;
  }
  ++n_end_points_;
  ++n_tree_points_;
  if (attach(p) != 0) return 1;
  if (branch_stack_empty()) {
    new_tree_ = true;
    return 0;
  }
  return pop_branch(current_);
}

// A root's `branch` chains the roots, so a side branch cannot hang off a root whose child is
// taken (a tree that began with "B", popped again): it starts a root of its own at the same
// place, with the same diameter and number, which is no extra tree point.
int NevinReader::attach(const PointLine& p) {
  if (current_->parent == nullptr && current_->child != nullptr) {
    const TreePoint& root = *current_;
    if (new_tree_root(neuron_, root.point_number, current_, last_root_, root.x, root.y, root.z,
                      root.diam) != 0) {
      return 1;
    }
  }
  return new_child_point(neuron_, p.number, current_, p.x, p.y, p.z, p.diam);
}

}  // namespace

int read_nevin(LineReader& input, Neuron& neuron, int header_line) {
  neuron.input_syntax = 3;
  neuron.average_z = 0;
  return NevinReader(neuron, header_line).read(input);
}

}  // namespace arborix
