// The in-memory model of one digitized cell.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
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

// Owns the tree points in blocks that double in size up to a bound, so that their
// addresses stay put as it grows and a large cell costs few allocations.
class TreeStore {
 public:
  TreePoint& emplace_back() {
    if (used_ == capacity_) add_block();
    ++size_;
    return blocks_.back()[used_++];
  }
  std::size_t size() const { return size_; }

  // Calls fn(point) for every point in the order of creation.
  template <class Fn>
  void for_each(Fn&& fn) const {
    visit(*this, fn);
  }
  template <class Fn>
  void for_each(Fn&& fn) {
    visit(*this, fn);
  }

 private:
  template <class Store, class Fn>
  static void visit(Store& store, Fn& fn) {
    std::size_t left = store.size_;
    for (std::size_t b = 0; b < store.blocks_.size(); ++b) {
      const std::size_t n = std::min(left, block_size(b));
      for (std::size_t i = 0; i < n; ++i) fn(store.blocks_[b][i]);
      left -= n;
    }
  }
  static std::size_t block_size(std::size_t block) {
    return std::size_t{256} << std::min<std::size_t>(block, 6);
  }
  void add_block() {
    capacity_ = block_size(blocks_.size());
    blocks_.push_back(std::make_unique<TreePoint[]>(capacity_));
    used_ = 0;
  }

  std::vector<std::unique_ptr<TreePoint[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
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
