// The writers of the four legacy syntaxes: qmx, douglas3d and nevin with a line per point,
// douglas2d with a line per segment.
#include <string>
#include <string_view>

#include "gencell/writers.h"

namespace arborix::gencell {
namespace {

// The three syntaxes with a line per point.
class PointWriter : public Sink {
 public:
  // Keeps references, so out, counts and style must outlive the writer. The derived constructors
  // write the header and the soma, which therefore precede every tree point.
  PointWriter(Output& out, Counts& counts, const Style& style)
      : out_(out), counts_(counts), style_(style) {}

  // Counts the point, has the derived class append its text, then ends the line. A branch point is
  // pushed only after its own line; an end point pops the branch whose side branch comes next.
  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) {
      ++counts_.neurites;
      stack_.start_tree();
    }
    ++counts_.tree_points;
    stack_.point(counts_);
    write_point(kind, p);
    out_.end_line();
    if (kind == Kind::branch) stack_.push(counts_);
    if (kind == Kind::end) {
      ++counts_.end_points;
      stack_.pop();
    }
  }
  bool complete() const { return stack_.empty(); }

 protected:
  // Appends the text of one point without ending the line, which put() does.
  virtual void write_point(Kind kind, const Point& p) = 0;
  Output& out_;
  Counts& counts_;
  const Style& style_;

 private:
  ReaderStack stack_;
};

constexpr std::string_view qmx_header =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment";
static_assert(qmx_header.size() == 68);

// Numbers soma and tree points in one sequence: a 16-point outline takes 1 to 16 and the first
// root gets 17.
class QmxWriter : public PointWriter {
 public:
  QmxWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : PointWriter(out, counts, style) {
    out_.text() += qmx_header;
    out_.end_line();
    const std::vector<Point>& ring = soma.outline;
    // Without an outline the soma counts are left untouched and the first root is point 1.
    if (ring.empty()) return;
    counts_.soma_first = number_ + 1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      write_line(i == 0 ? "SOS" : i + 1 < ring.size() ? "SCP" : "SOE", ring[i]);
      out_.end_line();
    }
    counts_.soma_last = number_;
    counts_.outline_points = static_cast<int>(ring.size());
  }

 private:
  void write_point(Kind kind, const Point& p) override {
    // Indexed by Kind, so the order must follow the enum's. The leading blanks keep each type
    // three characters wide, which holds the coordinates in their columns.
    static constexpr const char* types[] = {"MTO", " CP", " BP", " NE"};
    write_line(types[static_cast<int>(kind)], p);
  }
  // Number in columns 1-7, type 9-11, x from 17, y 25, z 33, diameter 41.
  void write_line(const char* type, const Point& p) {
    // Tested before the increment, so 9999999 itself can still be written.
    if (number_ == 9999999) fail("more than 9999999 points do not fit the point number column");
    std::string& s = out_.text();
    put_int(s, ++number_, 7);
    s += ' ';
    s += type;
    s += "     ";
    style_.put(s, p.x, 0, 7);
    s += ' ';
    style_.put(s, p.y, 0, 7);
    s += ' ';
    style_.put(s, p.z, 0, 7);
    s += ' ';
    style_.put(s, p.d, 0, 7);
  }
  int number_{};
};

class Douglas3dWriter : public PointWriter {
 public:
  // Point numbers are line numbers: the reader counts them itself.
  Douglas3dWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : PointWriter(out, counts, style) {
    out_.text() += "3d";
    out_.end_line();
    const std::vector<Point>& ring = soma.outline;
    if (ring.empty()) return;
    // Taken from the output's line count, because the description lines written before this
    // constructor count too. With one description line and "3d" ahead of it, a 16-point outline
    // spans 3 to 18.
    counts_.soma_first = out_.lines() + 1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      write_line(i == 0 ? "mto" : i + 1 < ring.size() ? "scp" : "mae", ring[i]);
      out_.end_line();
    }
    counts_.soma_last = out_.lines();
    counts_.outline_points = static_cast<int>(ring.size());
  }

 private:
  void write_point(Kind kind, const Point& p) override {
    // In the order of Kind; the trailing blanks of "bp " and "ne " keep x starting in column 4.
    static constexpr const char* types[] = {"mto", "dcp", "bp ", "ne "};
    write_line(types[static_cast<int>(kind)], p);
  }
  // Type in columns 1-3, x from 4, y 17, z 28, diameter 39, in tenths of a micrometre.
  void write_line(const char* type, const Point& p) {
    std::string& s = out_.text();
    s += type;
    style_.put(s, p.x, 1, 12);
    s += ' ';
    style_.put(s, p.y, 1, 10);
    s += ' ';
    style_.put(s, p.z, 1, 10);
    s += ' ';
    style_.put(s, p.d, 1, 0);
  }
};

class NevinWriter : public PointWriter {
 public:
  NevinWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : PointWriter(out, counts, style) {
    out_.text() += " */ ";
    out_.end_line();
    const std::vector<Point>& run = soma.run;
    if (run.empty()) return;
    counts_.soma_first = number_ + 1;
    for (std::size_t i = 0; i < run.size(); ++i) {
      // The first point is tested first, so a run of one point is a lone S. Seven points give S,
      // five B and T.
      write_line(i == 0 ? 'S' : i + 1 < run.size() ? 'B' : 'T', run[i]);
      out_.end_line();
    }
    counts_.soma_last = number_;
    counts_.soma_points = static_cast<int>(run.size());
  }

 private:
  // The soma is closed, so a "C" after a complete tree starts the next one.
  void write_point(Kind kind, const Point& p) override {
    static constexpr char types[] = {'C', 'C', 'B', 'T'};
    write_line(types[static_cast<int>(kind)], p);
  }
  void write_line(char type, const Point& p) {
    std::string& s = out_.text();
    put_int(s, ++number_, 0);
    s += ' ';
    s += type;
    // Fields are separated by single blanks rather than placed in columns, so their order alone
    // identifies them.
    for (long long v : {p.x, p.y, p.z, p.d}) {
      s += ' ';
      put_fitted(s, v, style_.decimals, 0);
    }
  }
  int number_{};
};

// Segment lines: identifier and branch order in columns 1-31, length from 32 and diameter from 41
// (both micrometres divided by 10000, which the reader multiplies back), type in 51-53.
// The syntax has no continuation point, so the points between two branch or end points make one
// segment. Its diameter is the mean of the points' diameters, or, with keep_area, the mean over
// the segment's length of the pieces' mean diameters, which keeps the membrane area.
class Douglas2dWriter : public Sink {
 public:
  // Writes the soma as segment 0 of order 0, before any tree. It counts as two soma points because
  // a segment line stands for its two ends.
  Douglas2dWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma,
                  bool point_segments, bool keep_area)
      : out_(out),
        counts_(counts),
        style_(style),
        point_segments_(point_segments),
        keep_area_(keep_area) {
    out_.text() += "branchID br.ord. seglth segdiam term";
    out_.end_line();
    write_line(0, 0, style_.hundredths(soma.length), style_.hundredths(soma.diam), "som");
    counts_.soma_points = 2;
  }

  // Gathers pieces until a branch or end point closes the segment. A root only sets the starting
  // place and writes no line. After an end point the walk resumes from the latest saved branch
  // point, in the same last-in, first-out order as the reader's stack.
  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) {
      from_ = p;
      order_ = 1;
      return;
    }
    double piece = distance(from_, p);
    length_ += piece;
    // The piece's length times the mean of its end diameters, which is its membrane area without
    // the factor pi.
    area_ += piece * static_cast<double>(from_.d + p.d) / 2;
    diam_sum_ += p.d;
    ++n_;
    from_ = p;
    // With point_segments_ every continuation point closes a segment too, written as "bp " but
    // without raising the order or saving a start.
    if (kind == Kind::cont && !point_segments_) return;
    write_segment(kind == Kind::end ? "ne " : "bp ");
    if (kind == Kind::branch) {
      // Raised before saving, so the continuation and the side branch share an order: a segment of
      // order 1 has two daughters of order 2.
      ++order_;
      starts_.push_back({p, order_});
    } else if (kind == Kind::end && !starts_.empty()) {
      from_ = starts_.back().at;
      order_ = starts_.back().order;
      starts_.pop_back();
    }
  }

  // Must run after the last tree, since it writes the closing line.
  void finish() {
    out_.text() += "end 1 1 1 1 ";
    out_.end_line();
  }
  // Segments written for continuation points are pushed as branches that no end point takes up, so
  // a stack left filled is accepted in that mode.
  bool complete() const { return point_segments_ || stack_.empty(); }

 private:
  void write_segment(const char* type) {
    // The neurite is counted at its first segment, not at its root, because the root has no line
    // of its own.
    if (!tree_open_) {
      tree_open_ = true;
      ++counts_.neurites;
      stack_.start_tree();
    }
    // Rounding the sum once keeps the rounding errors of single pieces from adding up.
    long long length = style_.hundredths(length_);
    if (length > 9999999) fail("a segment longer than 99999.99 um does not fit its column");
    // Pieces of length 50 (diameter 100 to 60) and 150 (60 to 40) give 11500 / 200 = 57.5 with
    // keep_area_, but (60 + 40) / 2 = 50 without. A zero-length segment takes the plain mean; n_
    // is at least 1 here, as put() has just added a point.
    double diam = keep_area_ && length_ > 0 ? area_ / length_ : diam_sum_ / n_;
    write_line(++segment_, order_, length, style_.hundredths(diam), type);
    counts_.tree_points += 2;
    stack_.point(counts_);
    if (type[0] == 'b') {
      stack_.push(counts_);
    } else {
      ++counts_.end_points;
      // When no branch is left to take up, the tree is finished and the next segment starts a new
      // neurite.
      if (!stack_.pop()) tree_open_ = false;
    }
    length_ = 0;
    area_ = 0;
    diam_sum_ = 0;
    n_ = 0;
  }
  // Takes length and diam in hundredths of a micrometre. Printing them with six decimals does the
  // division by 10000: 12345, or 123.45 um, becomes 0.012345.
  void write_line(int id, int order, long long length, long long diam, const char* type) {
    if (diam > 99999999) fail("a diameter above 999999.99 um does not fit its column");
    std::string& s = out_.text();
    // Columns are padded relative to this line's start, so text already in the buffer does not
    // shift them.
    std::size_t start = s.size();
    put_int(s, id, 0);
    pad_to(s, start, 11);
    put_int(s, order, 0);
    pad_to(s, start, 31);
    put_fixed(s, length, 6, 8);
    s += ' ';
    put_fixed(s, diam, 6, 9);
    s += ' ';
    s += type;
    out_.end_line();
  }

  // A branch point whose side branch is still to come, with the order that branch will have.
  struct Start {
    Point at;
    int order;
  };
  Output& out_;
  Counts& counts_;
  const Style& style_;
  bool point_segments_;
  bool keep_area_;
  ReaderStack stack_;
  bool tree_open_{};
  std::vector<Start> starts_;
  Point from_;
  int order_ = 1;
  int segment_{};
  double length_ = 0, area_ = 0, diam_sum_ = 0;
  int n_{};
};

// Takes a temporary writer, whose constructor has written header and soma before trees sends the
// first point.
template <typename Writer>
bool write_with(Writer&& w, const Trees& trees) {
  trees(w);
  return w.complete();
}

}  // namespace

// Returns false if a tree was left open. point_segments and keep_area affect douglas2d alone,
// which is also the one syntax that needs finish() after its trees.
bool write_legacy(Syntax syntax, Output& out, Counts& counts, const Style& style,
                  const SomaForms& soma, const Trees& trees, bool point_segments, bool keep_area) {
  switch (syntax) {
    case Syntax::qmx:
      return write_with(QmxWriter(out, counts, style, soma), trees);
    case Syntax::douglas3d:
      return write_with(Douglas3dWriter(out, counts, style, soma), trees);
    case Syntax::nevin:
      return write_with(NevinWriter(out, counts, style, soma), trees);
    case Syntax::douglas2d: {
      Douglas2dWriter w(out, counts, style, soma, point_segments, keep_area);
      trees(w);
      w.finish();
      return w.complete();
    }
    default:
      fail("internal error: no legacy syntax");
  }
}

}  // namespace arborix::gencell
