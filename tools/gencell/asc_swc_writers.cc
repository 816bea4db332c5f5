// The writers of Neurolucida ASC and SWC, which hold a tree as lists or as parent links.
#include <algorithm>
#include <string>
#include <string_view>

#include "gencell/writers.h"

namespace arborix::gencell {
namespace {

class AscWriter : public Sink {
 public:
  AscWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : out_(out), counts_(counts), style_(style) {
    const std::vector<Point>& ring = soma.outline;
    if (ring.empty()) return;
    line("(\"CellBody\"");
    line("  (Color Red)");
    line("  (CellBody)");
    for (const Point& p : ring) write_point(p);
    line(")");
    counts_.outline_points = static_cast<int>(ring.size());
  }

  void tree_type(int swc_type) override { next_type_ = swc_type; }

  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) start_tree();
    // The first point of a branch that lies where its branch point lies is dropped.
    const bool kept = !branch_start_ || !same_place(splits_.back().at, p);
    branch_start_ = false;
    if (kept) {
      ++counts_.tree_points;
      stack_.point(counts_);
    }
    write_point(p);
    if (kind == Kind::branch) {
      line("  (");
      splits_.push_back({p, true});
      counts_.max_stack = std::max(counts_.max_stack, static_cast<int>(splits_.size()));
      stack_.push(counts_);
      branch_start_ = true;
    } else if (kind == Kind::end) {
      if (kept) ++counts_.end_points;
      end_branch();
    }
  }
  bool complete() const { return !in_tree_; }

 private:
  static bool same_place(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
  void start_tree() {
    ++counts_.neurites;
    stack_.start_tree();
    const int type = next_type_ != 0         ? next_type_
                     : counts_.neurites == 2 ? 2
                     : counts_.neurites == 3 ? 4
                                             : 3;
    next_type_ = 0;
    line("(");
    line(type == 2 ? "  (Axon)" : type == 4 ? "  (Apical)" : "  (Dendrite)");
    in_tree_ = true;
  }
  // After the first branch of a split comes its second; after the second the split closes,
  // and so the branch that holds it ends too.
  void end_branch() {
    while (!splits_.empty() && !splits_.back().first) {
      line("  )");
      splits_.pop_back();
    }
    if (splits_.empty()) {
      line(")");
      in_tree_ = false;
      return;
    }
    splits_.back().first = false;
    stack_.pop();
    line("  |");
    branch_start_ = true;
  }
  void write_point(const Point& p) {
    std::string& s = out_.text();
    s += "  (";
    for (long long v : {p.x, p.y, p.z, p.d}) {
      if (s.back() != '(') s += ' ';
      style_.put(s, v, 0, 0);
    }
    s += ')';
    out_.end_line();
  }
  void line(std::string_view text) {
    out_.text() += text;
    out_.end_line();
  }

  struct Split {
    Point at;    // the branch point
    bool first;  // its first branch is being written
  };
  Output& out_;
  Counts& counts_;
  const Style& style_;
  ReaderStack stack_;
  std::vector<Split> splits_;
  bool branch_start_{};
  bool in_tree_{};
  int next_type_{};
};

class SwcWriter : public Sink {
 public:
  SwcWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : out_(out), counts_(counts), style_(style) {
    for (const Point& p : soma.run) write_point(1, p, id_ == 0 ? -1 : id_);
    counts_.soma_points = static_cast<int>(soma.run.size());
    soma_ = soma.run.empty() ? -1 : 1;
  }

  void tree_type(int swc_type) override { next_type_ = swc_type; }

  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) start_tree();
    ++counts_.tree_points;
    stack_.point(counts_);
    write_point(type_, p, kind == Kind::root ? soma_ : current_);
    current_ = id_;
    if (kind == Kind::branch) {
      branch_points_.push_back(id_);
      stack_.push(counts_);
    } else if (kind == Kind::end) {
      ++counts_.end_points;
      if (branch_points_.empty()) {
        in_tree_ = false;
        return;
      }
      current_ = branch_points_.back();
      branch_points_.pop_back();
      stack_.pop();
    }
  }
  bool complete() const { return !in_tree_; }

 private:
  void start_tree() {
    ++counts_.neurites;
    stack_.start_tree();
    // As asc: a converted tree keeps axon (2) and apical (4), any other type is a dendrite.
    type_ = next_type_ == 2 || next_type_ == 4 ? next_type_
            : next_type_ != 0                  ? 3
            : counts_.neurites == 2            ? 2
            : counts_.neurites == 3            ? 4
                                               : 3;
    next_type_ = 0;
    in_tree_ = true;
  }
  // The radius d / 2 is 5 d in units of a tenth of the Point unit.
  void write_point(int type, const Point& p, long long parent) {
    std::string& s = out_.text();
    put_int(s, ++id_, 0);
    s += ' ';
    put_int(s, type, 0);
    for (long long v : {p.x, p.y, p.z}) {
      s += ' ';
      style_.put(s, v, 0, 0);
    }
    s += ' ';
    style_.put(s, 5 * p.d, -1, 0);
    s += ' ';
    put_int(s, parent, 0);
    out_.end_line();
  }

  Output& out_;
  Counts& counts_;
  const Style& style_;
  ReaderStack stack_;
  std::vector<long long> branch_points_;  // ids of the branch points whose side branch waits
  long long id_{};
  long long current_{};
  long long soma_ = -1;  // the first soma point's id, or -1
  int type_ = 3;
  int next_type_{};
  bool in_tree_{};
};

}  // namespace

bool write_asc(Output& out, Counts& counts, const Style& style, const SomaForms& soma,
               const Trees& trees) {
  AscWriter w(out, counts, style, soma);
  trees(w);
  return w.complete();
}

bool write_swc(Output& out, Counts& counts, const Style& style, const SomaForms& soma,
               const Trees& trees) {
  SwcWriter w(out, counts, style, soma);
  trees(w);
  return w.complete();
}

}  // namespace arborix::gencell
