// The points of an SWC input as read, in columns, before the trees are built.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/line_reader.h"
#include "util/vocabulary.h"

namespace arborix {

// A column of a large table in fixed blocks: growing never copies, so every page is touched
// once. Blocks of half a megabyte are mapped one by one by the allocator, and go back to
// the system as soon as they are freed. Blocks of kSmallBlock come from the allocator's
// heap instead, below the size it maps apart: what they free is then reused by the
// conversion's later steps, where fresh pages would each cost a page fault.
constexpr std::size_t kSmallBlock = std::size_t{1} << 16;

template <class T, std::size_t kBytes = std::size_t{1} << 19>
class SwcColumn {
 public:
  static constexpr std::size_t kBlock = kBytes / sizeof(T);

  void push_back(const T& value) {
    if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
    blocks_.back().push_back(value);
    ++size_;
  }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { *this = SwcColumn(); }

  // Block b goes; its elements are not looked at again.
  void free_block(std::size_t b) { std::vector<T>().swap(blocks_[b]); }

 private:
  std::vector<std::vector<T>> blocks_;
  std::size_t size_{};
};

// Positions, places and indices are ints; the containers count in size_t.
inline std::size_t ix(int pos) {
  return static_cast<std::size_t>(pos);
}

constexpr bool is_swc_soma_type(int type) {
  return type == 1;
}

struct SwcPlace {
  Point3 at;
  double radius{};
};

// The places of the points, each block of them given back as soon as every point in it is
// used up, so that a large cell's places make way for its trees.
class SwcPlaces {
 public:
  void push_back(const SwcPlace& place) {
    if (places_.size() % kBlock == 0) in_use_.push_back(0);
    places_.push_back(place);
    ++in_use_.back();
  }
  const SwcPlace& operator[](std::size_t i) const { return places_[i]; }

  // Point i is not looked at again.
  void release(std::size_t i) {
    if (--in_use_[i / kBlock] == 0) places_.free_block(i / kBlock);
  }

 private:
  static constexpr std::size_t kBlock = SwcColumn<SwcPlace, kSmallBlock>::kBlock;
  SwcColumn<SwcPlace, kSmallBlock> places_;
  std::vector<std::uint32_t> in_use_;  // points of each block not yet released
};

// What a point's line says besides its place and parent.
struct SwcPoint {
  std::int64_t id;
  int line;
  int type;
};

// How many points, and the first line among them.
struct SwcTypeTally {
  std::int64_t count{};
  int first_line = INT_MAX;

  void add(int line) {
    ++count;
    first_line = std::min(first_line, line);
  }
};

// Every column is indexed by the point's position among the data lines.
// The places and points go before the trees are done, in small blocks; the parents last
// to the end, in mapped blocks, so as not to split the heap memory that the others free.
struct SwcTable {
  std::string description;
  SwcPlaces places;
  SwcColumn<SwcPoint, kSmallBlock> points;
  std::map<int, SwcTypeTally> unknown_types;  // by type, for types other than 1 to 4

  // As long as each point has a greater id than the point before it and its parent on the
  // path from the last root to that point, the file lists its trees in the order of their
  // walk (children in ascending id order), and each parent is known when its child comes:
  // `parents` holds their positions (-1 for a root). From the first point that breaks this
  // on, `parent_ids` holds the parent id of every point, and `parents` waits for all ids.
  bool in_walk_order = true;
  SwcColumn<int> parents;
  SwcColumn<std::int64_t> parent_ids;

  int size() const { return static_cast<int>(points.size()); }
};

// Reads every line of `input`; bad lines throw RunError (status 1) naming `input_name` and
// the line.
SwcTable read_swc_table(std::string_view input_name, LineReader& input);

// Whether `line` starts with 7 fields that are numbers, finite or not.
bool starts_with_swc_numbers(std::string_view line);

// The line without the carriage returns that end it: a file whose line ends were converted
// twice ends each line in "\r\r\n", and the second return is no part of the last field.
std::string_view without_stray_returns(std::string_view line);

// Blank, or a `#` comment.
bool is_swc_comment_or_blank(std::string_view line);

}  // namespace arborix
