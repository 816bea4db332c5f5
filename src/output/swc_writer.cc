/*
 * Appends one cell to a string as SWC text. write_swc puts the header first, then the soma as ids
 * 1 to 3, then each neurite in the order DepthFirst returns. That order places a parent before its
 * children, so a parent's id is known by the time a child's line is written. Ids run on through
 * the whole file while parent indices count within one neurite, so a table refilled for each
 * neurite translates them.
 */
#include "output/swc_writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "morph/swc_provenance.h"
#include "util/format.h"
#include "util/vocabulary.h"

namespace arborix {
namespace {

constexpr int kSomaType = 1;

void put_number(std::string& out, double value) {
  append_shortest(out, value);
  out += ' ';
}

void put_integer(std::string& out, std::int64_t value, char after) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  std::array<char, 24> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  out.append(text.data(), result.ptr);
  out += after;
}

void put_point(std::string& out, std::int64_t id, int type, Point3 at, double diam,
               std::int64_t parent) {
  put_integer(out, id, ' ');
  put_integer(out, type, ' ');
  put_number(out, at.x);
  put_number(out, at.y);
  put_number(out, at.z);
  // The sign survives the halving: a spine point of diameter -0.5 gets radius -0.25.
  put_number(out, diam / 2);
  put_integer(out, parent, '\n');
}

constexpr std::string_view kStandInSomaLine =
    "# the soma below is a stand-in made by arborix: the input gives no soma of any size\n";

// A line break inside a name would end the comment.
void put_comment_text(std::string& out, std::string_view text) {
  for (const char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
}

void put_header(std::string& out, const SwcWriting& what) {
  out += kSwcProvenance;
  put_comment_text(out, what.input_name);
  out += " (";
  put_comment_text(out, what.input_syntax);
  out += ")\n";
  // Once in an archive, a made-up soma must not pass for traced data.
  if (what.soma_stand_in) out += kStandInSomaLine;
  // Lines that are comments already (an SWC input's) stay as they are.
  std::string_view rest = what.description;
  // A last line without a line break still gets one, and an empty description adds nothing.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
      out += '#';
    } else if (line[first] != '#') {
      out += "# ";
    }
    out += line;
    out += '\n';
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  out += "# id type x y z radius parent\n";
}

// The points of one neurite depth first, children in index order; reuses its buffers.
class DepthFirst {
 public:
  // Groups the children by parent with a counting sort, then walks them with a stack. Parents -1,
  // 0, 0, 1 give children_ 1, 2, 3 and start_ 0, 2, 3, 3, 3, hence the order 0, 1, 3, 2. The
  // result is overwritten by the next call.
  const std::vector<int>& order(const SwcNeurite& neurite) {
    const std::size_t n = neurite.points.size();
    start_.assign(n + 1, 0);
    for (std::size_t i = 1; i < n; ++i) {
      if (has_parent(neurite, i)) ++start_[static_cast<std::size_t>(neurite.points[i].parent)];
    }
    int total = 0;
    for (std::size_t p = 0; p <= n; ++p) {
      total += start_[p];
      start_[p] = total;
    }
    children_.resize(static_cast<std::size_t>(total));
    // Each start_ entry holds the end of its group here and is counted down to the beginning;
    // going backwards leaves siblings in ascending order.
    for (std::size_t i = n; i-- > 1;) {
      if (!has_parent(neurite, i)) continue;
      const auto parent = static_cast<std::size_t>(neurite.points[i].parent);
      children_[static_cast<std::size_t>(--start_[parent])] = static_cast<int>(i);
    }
    order_.clear();
    if (n == 0) return order_;
    stack_.assign(1, 0);
    while (!stack_.empty()) {
      const int point = stack_.back();
      stack_.pop_back();
      order_.push_back(point);
      const auto p = static_cast<std::size_t>(point);
      // Pushed last to first, so that the lowest index is popped next.
      for (int k = start_[p + 1]; k-- > start_[p];) {
        stack_.push_back(children_[static_cast<std::size_t>(k)]);
      }
    }
    return order_;
  }

 private:
  // Points whose parent breaks the record's rule are not reachable and not written.
  static bool has_parent(const SwcNeurite& neurite, std::size_t i) {
    const int parent = neurite.points[i].parent;
    return parent >= 0 && static_cast<std::size_t>(parent) < i;
  }

  std::vector<int> start_;
  std::vector<int> children_;
  std::vector<int> stack_;
  std::vector<int> order_;
};

}  // namespace

void write_swc(std::string& out, const SwcWriting& what) {
  std::size_t points = what.soma ? 3 : 0;
  for (const SwcNeurite& neurite : what.neurites) points += neurite.points.size();
  constexpr std::size_t kTypicalLine = 48;
  out.reserve(out.size() + what.description.size() + 256 + points * kTypicalLine);
  put_header(out, what);
  std::int64_t id = 0;
  if (what.soma) {
    const Point3 c = what.soma->centre;
    const double r = what.soma->radius;
    // put_point halves its diameter, so the radius is doubled here and below.
    put_point(out, 1, kSomaType, c, 2 * r, -1);
    put_point(out, 2, kSomaType, {c.x, c.y - r, c.z}, 2 * r, 1);
    put_point(out, 3, kSomaType, {c.x, c.y + r, c.z}, 2 * r, 1);
    id = 3;
  }
  const std::int64_t attach = what.soma ? 1 : -1;
  DepthFirst walk;
  std::vector<std::int64_t> ids;  // of the neurite's points, by index
  for (const SwcNeurite& neurite : what.neurites) {
    const int neurite_type = swc_type_code(neurite.type);
    // A list of types whose length differs from the points', such as an empty one, gives way to
    // the neurite's type.
    const bool typed_points = neurite.point_types.size() == neurite.points.size();
    ids.assign(neurite.points.size(), 0);
    for (const int index : walk.order(neurite)) {
      const auto i = static_cast<std::size_t>(index);
      const SwcNeuritePoint& point = neurite.points[i];
      // The first point has no parent index to look up, so it is tested before ids is read.
      const std::int64_t parent = index == 0 ? attach : ids[static_cast<std::size_t>(point.parent)];
      ids[i] = ++id;
      const int type = typed_points ? neurite.point_types[i] : neurite_type;
      put_point(out, id, type, point.at, point.diam, parent);
    }
  }
}

}  // namespace arborix
