// The in-memory model of one digitized cell.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace arborix {

// One digitized neurite point. `child` continues the line; `branch` starts a side branch,
// or, at a root, leads to the next root.
struct TreePoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double diam = 0.0;
  double length = 0.0;  // distance from the parent; 0 for a root
  double section_x = 0.0;
  const std::string* section_name = nullptr;
  std::string point_type;
  int point_number = 0;
  int lorma_index = 0;
  TreePoint* branch = nullptr;
  TreePoint* child = nullptr;
  TreePoint* parent = nullptr;
};

struct SomaPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double diam = 0.0;
};

struct OutlinePoint {
  int point_number = 0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  OutlinePoint* prev = nullptr;
  OutlinePoint* next = nullptr;
};

// A closed soma outline: a doubly linked ring reached through `handle`, the first point
// added. Walking `prev` from it visits the points in the order they were digitized.
struct OutlineRing {
  std::deque<OutlinePoint> store;  // owns the elements; their addresses stay put
  OutlinePoint* handle = nullptr;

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

  TreePoint& emplace_back() {
    if (blocks_.empty() || blocks_.back().size() == kBlock) {
      blocks_.emplace_back().reserve(kBlock);
    }
    return blocks_.back().emplace_back();
  }
  std::size_t size() const {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + blocks_.back().size();
  }
  TreePoint& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
  const TreePoint& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  TreePoint& back() { return blocks_.back().back(); }

  Iterator<TreeStore, TreePoint> begin() { return {this, 0}; }
  Iterator<TreeStore, TreePoint> end() { return {this, size()}; }
  Iterator<const TreeStore, const TreePoint> begin() const { return {this, 0}; }
  Iterator<const TreeStore, const TreePoint> end() const { return {this, size()}; }

 private:
  static constexpr std::size_t kBlock = 4096;
  std::vector<std::vector<TreePoint>> blocks_;  // each holds at most kBlock, never moves
};

struct Neuron {
  Neuron() = default;
  Neuron(const Neuron&) = delete;  // the trees link into their own storage
  Neuron& operator=(const Neuron&) = delete;
  Neuron(Neuron&&) = default;  // moving keeps every point where it is
  Neuron& operator=(Neuron&&) = default;

  double ra = 0.0;
  double soma_diam = 0.0;
  double soma_length = 0.0;
  double soma_area = 0.0;
  double outline_diam = 0.0;
  double total_length = 0.0;
  double total_area = 0.0;
  double max_seg_length = 0.0;
  double max_seg_diam_factor = 0.0;
  int n_tree_points = 0;
  int n_requested = 0;
  int n_segments = 0;
  int n_branches = 0;
  int n_neurites = 0;
  int n_soma_points = 0;
  int n_outline_points = 0;
  int soma_first = 0;
  int soma_last = 0;
  int average_z = 0;
  int input_syntax = 0;
  int output_syntax = 0;
  int accuracy = 0;
  std::string time_stamp;
  std::string description;
  std::string label;
  std::string input_name;
  std::string output_name;
  OutlineRing outline;
  std::vector<SomaPoint> soma_points;
  TreePoint* trees = nullptr;
  TreeStore tree_store;
  bool quiet = false;  // no progress lines
};

// The values a run starts from: a zeroed record with the driver's presets.
void preset_neuron(Neuron& neuron);

}  // namespace arborix
