// A digitized cell as read: fixed once its reader is done, read by every later stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "util/vocabulary.h"

namespace arborix {

// One digitized neurite point. `child` continues the line; `branch` starts a side branch,
// or, at a root, leads to the next root.
struct TreePoint {
  double x{};
  double y{};
  double z{};
  double diam{};
  double length{};  // distance from the parent; 0 for a root
  int point_number{};
  // Its place in the tree store: the key of per-point side tables. It shares one word
  // with the two flags, which keeps a large cell's points small.
  std::uint32_t index : 30 = 0;
  bool spine : 1 = false;  // the reader marked it a spine point (diameter stored positive)
  // A zero-length copy of the point before it that carries one more side branch (or,
  // at a root, one more neurite from the same place); it counts as no tree point.
  bool copy : 1 = false;
  TreePoint* branch{};
  TreePoint* child{};
  TreePoint* parent{};

  Point3 at() const { return {x, y, z}; }
};
static_assert(sizeof(TreePoint) <= 72, "the tree points are most of a large cell's memory");

struct SomaPoint {
  double x{};
  double y{};
  double z{};
  double diam{};
};

struct OutlinePoint {
  int point_number{};
  double x{};
  double y{};
  double z{};
  OutlinePoint* prev{};
  OutlinePoint* next{};
};

// A closed soma outline: a doubly linked ring reached through `handle`, the first point
// added. Walking `prev` from it visits the points in the order they were digitized.
struct OutlineRing {
  std::deque<OutlinePoint> store;  // owns the elements; their addresses stay put
  OutlinePoint* handle{};

  bool empty() const { return handle == nullptr; }
  void swap(OutlineRing& other) noexcept {
    store.swap(other.store);
    std::swap(handle, other.handle);
  }
};

// Owns the tree points in fixed blocks reserved ahead, so that their addresses stay put
// as it grows and a large cell costs few allocations.
class TreeStore {
 public:
  template <class Store, class Point>
  class Iterator {
   public:
    Iterator(Store* store, std::size_t index) : store_(store), index_(index) {}
    Point& operator*() const { return (*store_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    Store* store_;
    std::size_t index_;
  };

  // The most points a store holds: every index fits TreePoint::index.
  static constexpr std::size_t kMaxPoints = std::size_t{1} << 30;

  // Throws std::bad_alloc, as an exhausted memory would, past kMaxPoints.
  TreePoint& emplace_back() {
    if (size() == kMaxPoints) throw std::bad_alloc();
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back().reserve(kBlock);
    }
    const std::size_t index = size();
    TreePoint& point = blocks_.back().emplace_back();
    point.index = static_cast<std::uint32_t>(index);
    return point;
  }
  std::size_t size() const {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + blocks_.back().size();
  }
  TreePoint& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const TreePoint& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  const TreePoint& back() const { return blocks_.back().back(); }

  Iterator<TreeStore, TreePoint> begin() { return {this, 0}; }
  Iterator<TreeStore, TreePoint> end() { return {this, size()}; }
  Iterator<const TreeStore, const TreePoint> begin() const { return {this, 0}; }
  Iterator<const TreeStore, const TreePoint> end() const { return {this, size()}; }

 private:
  static constexpr std::size_t kBlock = 4096;
  std::vector<std::vector<TreePoint>> blocks_;  // each holds at most kBlock, never moves
};

// The type code that an SWC input gave each tree point, keyed by TreePoint::index and set in
// index order: a byte a point for the codes 0 to 254, a map for the rare others, so that a
// large cell's points stay small.
class PointTypeCodes {
 public:
  void push_back(int code) {
    if (code >= 0 && code < kOther) {
      small_.push_back(static_cast<std::uint8_t>(code));
      return;
    }
    other_.emplace(small_.size(), code);
    small_.push_back(kOther);
  }
  int operator[](std::size_t index) const {
    const std::uint8_t code = small_[index];
    return code == kOther ? other_.at(index) : code;
  }
  std::size_t size() const { return small_.size(); }
  std::size_t capacity() const { return small_.capacity(); }
  bool empty() const { return small_.empty(); }

 private:
  static constexpr std::uint8_t kOther = 255;
  std::vector<std::uint8_t> small_;
  std::map<std::size_t, int> other_;
};

struct Morphology {
  Morphology() = default;
  Morphology(const Morphology&) = delete;  // the trees link into their own storage
  Morphology& operator=(const Morphology&) = delete;
  Morphology(Morphology&&) = default;  // moving keeps every point where it is
  Morphology& operator=(Morphology&&) = default;

  InputSyntax input_syntax = InputSyntax::qmx;
  std::string input_name;
  std::string description;  // the lines before the data, each ending "\n"
  std::string soma_note;    // how a modern reader built the soma; may be empty

  TreeStore tree_store;
  TreePoint* trees{};                      // the first root; the roots chain through `branch`
  std::vector<NeuriteType> neurite_types;  // per root in chain order; legacy: none (dendrite)
  // Each point's own type where the input types points (SWC); empty where each neurite has
  // one type. A copy has the type of the point it copies.
  PointTypeCodes point_types;
  int n_tree_points{};
  int n_branches{};  // end points
  // A section that begins at a branch point lists that point with the diameter of its own
  // first point, as tracings in ASC are read: the piece up to that point is then a cylinder
  // of the branch's own thickness, not a cone from its parent's.
  bool branches_start_with_own_diam{};

  OutlineRing outline;  // the soma outline that the reader kept, if any
  int n_outline_points{};
  double outline_diam{};
  bool outline_z_averaged{};
  int soma_first{};  // point numbers of the soma's first and last points
  int soma_last{};

  std::vector<SomaPoint> soma_points;
  // The file gave no soma of any size: soma_points hold the stand-in written in its place.
  bool soma_stand_in{};
  // The equivalent cylinder of the soma points.
  double soma_diam{};
  double soma_length{};
  double soma_area{};

  int n_soma_points() const { return static_cast<int>(soma_points.size()); }
  // The type of the primary neurite that starts at the k-th root (from 0).
  NeuriteType neurite_type(std::size_t k) const {
    return k < neurite_types.size() ? neurite_types[k] : NeuriteType::dendrite;
  }
  // The SWC type code of point p of a neurite of type t: its own, or its neurite's.
  int type_code(const TreePoint& p, NeuriteType t) const {
    return p.index < point_types.size() ? point_types[p.index] : swc_type_code(t);
  }
  // The region of the piece from p's parent to p, which its distal point's type gives: the
  // region of the section that holds it, and the colour it is drawn in.
  NeuriteType piece_region(const TreePoint& p, NeuriteType t) const {
    return region_of_code(type_code(p, t));
  }
};

// Calls fn(root) for each primary neurite: roots from `trees` on, up to the first root
// that is missing or has no child. The roots are const when the morphology is.
template <class M, class Fn>
requires std::is_same_v<std::remove_const_t<M>, Morphology>
void for_each_primary_neurite(M& m, Fn&& fn) {
  using Point = std::conditional_t<std::is_const_v<M>, const TreePoint, TreePoint>;
  for (Point* root = m.trees; root != nullptr && root->child != nullptr; root = root->branch) {
    fn(*root);
  }
}

}  // namespace arborix
