// The points of an SWC input as read, one column per field, before the trees are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/line_reader.h"
#include "util/vocabulary.h"

namespace arborix {

struct SwcPlace {
  Point3 at;
  double radius = 0.0;
};

// The places of the points in fixed blocks: growing never copies, and a block goes as soon
// as every point in it is used up, so that a large cell's places make way for its trees.
class SwcPlaces {
 public:
  void push_back(const SwcPlace& place) {
    if (size_ % kBlock == 0) {
      blocks_.emplace_back().reserve(kBlock);
      in_use_.push_back(0);
    }
    blocks_.back().push_back(place);
    ++in_use_.back();
    ++size_;
  }
  const SwcPlace& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  std::size_t size() const { return size_; }

  // Point i is not looked at again.
  void release(std::size_t i) {
    if (--in_use_[i / kBlock] == 0) std::vector<SwcPlace>().swap(blocks_[i / kBlock]);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 14;
  std::vector<std::vector<SwcPlace>> blocks_;
  std::vector<std::uint32_t> in_use_;  // points of each block not yet released
  std::size_t size_ = 0;
};

struct SwcTypeTally {
  std::int64_t count = 0;
  int first_line = 0;
};

// Every column is indexed by the point's position among the data lines.
struct SwcTable {
  std::string description;
  SwcPlaces places;
  std::vector<std::int64_t> ids;
  std::vector<int> types;
  std::vector<int> lines;
  std::map<int, SwcTypeTally> unknown_types;  // by type, for types other than 1 to 4

  // As long as each point has a greater id than the point before it and its parent on the
  // path from the last root to that point, the file lists its trees in the order of their
  // walk (children in ascending id order), and each parent is known when its child comes:
  // `parents` holds their positions (-1 for a root). From the first point that breaks this
  // on, `parent_ids` holds the parent id of every point, and `parents` waits for all ids.
  bool in_walk_order = true;
  std::vector<int> parents;
  std::vector<std::int64_t> parent_ids;

  int size() const { return static_cast<int>(ids.size()); }
};

// Reads every line of `input`; bad lines throw RunError (status 1) naming `input_name` and
// the line.
SwcTable read_swc_table(std::string_view input_name, LineReader& input);

// Whether `line` starts with 7 fields that are numbers, finite or not.
bool starts_with_swc_numbers(std::string_view line);

// Blank, or a `#` comment.
bool is_swc_comment_or_blank(std::string_view line);

}  // namespace arborix
