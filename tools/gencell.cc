// gencell: writes a valid morphology file of any size in any of the four input syntaxes, for
// tests and for the benchmark (bench/run.sh).
//
//   gencell --syntax=qmx|douglas2d|douglas3d|nevin
//           --shape=random|chain|nested|many|duplicates
//           [--points=N] [--seed=S] [--neurites=K] [--summary]
//
// N (default 1000) counts tree points as the reader counts them. Shapes:
//   random      a soma and K (default 6) branched trees: random walks, tapering diameters
//   chain       one unbranched neurite of N points
//   nested      each branch point's continuation is a single end point and its side branch
//               begins with the next branch point, so side branches nest about N/2 deep
//   many        K (default 10000) neurites, each a chain of N/K points
//   duplicates  random, with every point written twice at the same place (zero-length steps)
// The file goes to standard output and a line with the counts to standard error; a seed always
// gives the same bytes. With --summary nothing is written but, one "key=value" a line, what
// arborix should find: tree_points, end_points (the header's "branches"), neurites, soma_first,
// soma_last, outline_points (qmx, douglas3d) or soma_points (nevin, douglas2d), max_stack (the
// reader's deepest branch stack), max_nesting (side branches within side branches), lines, bytes.
//
// That every generated file converts is checked by
//   tools/check_gencell_conversions.sh build/arborix build/gencell build/check_model
// which for each syntax and shape runs, for example,
//   gencell --syntax=nevin --shape=nested --points=200004 --seed=5 >cell
//   gencell --syntax=nevin --shape=nested --points=200004 --seed=5 --summary
//   arborix cell model                                  # and with --syntax=lorma --accuracy=2
// and expects exit status 0, no warning, the summary's counts in the model header's
// "primary neurites", "branches totaling", "tree points translated" and soma lines, and a
// model file that check_model finds consistent.
// tools/check_gencell.sh checks the files against the readers' rules without arborix.
//
// Coordinates are multiples of 0.01 um held as integers, so that every syntax writes the same
// values exactly; they stay within +-990 um, which fits the narrowest column. Douglas 2D has no
// continuation type: the points between two branch or end points become one segment line (two
// tree points), and a chain is written as "bp " segments that the reader leaves on its branch
// stack, which it accepts. So in that syntax many writes one segment a neurite, and duplicates
// doubles the branch segments only.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace arborix::gencell {
namespace {

constexpr int box = 99000;           // hundredths of a micrometre: +-990 um
constexpr int min_diam = 25;         // hundredths of a micrometre
constexpr int max_points = 9000000;  // the QMX point number column holds seven digits

enum class Syntax { qmx, douglas2d, douglas3d, nevin };
enum class Shape { random, chain, nested, many, duplicates };

struct Options {
  Syntax syntax = Syntax::qmx;
  Shape shape = Shape::random;
  int points = 1000;
  std::uint64_t seed = 1;
  int neurites = 0;  // 0: the shape's default
  bool summary = false;
  std::string command;  // the arguments as given, for the description line
};

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "gencell: %s\n", message.c_str());
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// Random numbers: splitmix64, with nothing on top but arithmetic and sqrt, which are exactly
// rounded: a seed gives the same file whatever the standard library.

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec unit_vector(Random& rng) {
  for (;;) {
    Vec v{2 * rng.uniform() - 1, 2 * rng.uniform() - 1, 2 * rng.uniform() - 1};
    double n2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (n2 > 0.01 && n2 <= 1) {
      double n = std::sqrt(n2);
      return {v.x / n, v.y / n, v.z / n};
    }
  }
}

Vec turned(Random& rng, const Vec& dir, double turn) {
  Vec j = unit_vector(rng);
  Vec v{dir.x + turn * j.x, dir.y + turn * j.y, dir.z + turn * j.z};
  double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (n < 1e-6) return j;
  return {v.x / n, v.y / n, v.z / n};
}

// ---------------------------------------------------------------------------------------------
// Geometry in hundredths of a micrometre.

struct Point {
  int x = 0, y = 0, z = 0, d = 0;
};

enum class Kind { root, cont, branch, end };

struct Walker {
  Point at;
  Vec dir;
  double diam = 100;
};

int mirrored(int v, double& dir) {
  if (v > box) {
    dir = -dir;
    return 2 * box - v;
  }
  if (v < -box) {
    dir = -dir;
    return -2 * box - v;
  }
  return v;
}

// One step of 0.6 to 1.4 um, turning a little, mirrored at the walls of the box; never zero.
void step(Random& rng, Walker& w, double turn) {
  w.dir = turned(rng, w.dir, turn);
  double len = 60 + 80 * rng.uniform();
  Point p = w.at;
  p.x = mirrored(w.at.x + static_cast<int>(std::lround(w.dir.x * len)), w.dir.x);
  p.y = mirrored(w.at.y + static_cast<int>(std::lround(w.dir.y * len)), w.dir.y);
  p.z = mirrored(w.at.z + static_cast<int>(std::lround(w.dir.z * len)), w.dir.z);
  if (p.x == w.at.x && p.y == w.at.y && p.z == w.at.z) p.x += p.x < box ? 1 : -1;
  w.at = p;
}

Point point_of(const Walker& w) {
  Point p = w.at;
  p.d = std::max(min_diam, static_cast<int>(std::lround(w.diam)));
  return p;
}

double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The soma: an ellipse of half-axes rx, ry around the origin in the x-y plane.
struct Soma {
  int rx = 0, ry = 0;
};

Soma make_soma(Random& rng) {
  return {rng.between(500, 1000), rng.between(400, 800)};
}

// cos(k * 22.5 degrees) for k = 0..4.
constexpr double cos_table[5] = {1.0, 0.9238795325112867, 0.7071067811865476, 0.3826834323650898,
                                 0.0};

double cos16(int k) {
  k = ((k % 16) + 16) % 16;
  if (k <= 4) return cos_table[k];
  if (k <= 8) return -cos_table[8 - k];
  if (k <= 12) return -cos_table[k - 8];
  return cos_table[16 - k];
}

// Sixteen points traced counter-clockwise around the soma.
std::vector<Point> soma_outline(const Soma& soma) {
  std::vector<Point> ring;
  for (int k = 0; k < 16; ++k) {
    ring.push_back({static_cast<int>(std::lround(soma.rx * cos16(k))),
                    static_cast<int>(std::lround(soma.ry * cos16(k - 4))), 0, 0});
  }
  return ring;
}

// Seven cross-sections along the soma's x axis.
std::vector<Point> soma_profile(const Soma& soma) {
  std::vector<Point> points;
  for (int i = -3; i <= 3; ++i) {
    double t = 0.3 * i;
    points.push_back({static_cast<int>(std::lround(soma.rx * t)), 0, 0,
                      static_cast<int>(std::lround(2 * soma.ry * std::sqrt(1 - t * t)))});
  }
  return points;
}

// A neurite leaves the soma's surface in a random direction.
Walker root_walker(Random& rng, const Soma& soma, double diam) {
  Vec u = unit_vector(rng);
  Walker w;
  w.at = {static_cast<int>(std::lround(soma.rx * u.x)),
          static_cast<int>(std::lround(soma.ry * u.y)),
          static_cast<int>(std::lround(soma.ry * u.z)), 0};
  w.dir = u;
  w.diam = diam;
  return w;
}

// ---------------------------------------------------------------------------------------------
// The shapes write a stream of tree points. A tree starts with a root; a branch point is
// followed by its continuation up to an end point, after which the stream goes on with the side
// branch of the latest branch point not yet taken up; the end point that finds no such branch
// point closes the tree. This is the order in which all four readers take their points.

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void put(Kind kind, const Point& p) = 0;
};

struct Pending {
  Walker w;
  int budget = 0;
};

// Budgets are counted in what the reader counts: tree points after the root, or segment lines
// for the segment syntax. Every branch point there has exactly two children, so a tree of
// segments has an odd number of them, and both parts of a split are odd.
struct Costs {
  bool segments;
  int least() const { return segments ? 1 : 8; }  // the smallest budget of a branch
  int grain() const { return segments ? 2 : 1; }
};

int child_budget(Random& rng, int rest, const Costs& costs) {
  double f = 0.25 + 0.5 * rng.uniform();
  int shares = (rest - 2 * costs.least()) / costs.grain();
  return costs.least() + costs.grain() * static_cast<int>(shares * f);
}

// One branched tree: segments of 8 to 40 steps, each ending in a branch point while the budget
// allows, with the budget shared out at random between the continuation and the side branch.
void grow_random_tree(Random& rng, const Soma& soma, int budget, const Costs& costs, Sink& sink) {
  Walker w = root_walker(rng, soma, 150 + 150 * rng.uniform());
  sink.put(Kind::root, point_of(w));
  std::vector<Pending> pending;
  for (;;) {
    int steps = rng.between(8, 40);
    int cost = costs.segments ? 1 : steps;
    bool last = budget - cost < 2 * costs.least();
    if (last && !costs.segments) steps = budget;
    for (int i = 1; i <= steps; ++i) {
      step(rng, w, 0.35);
      w.diam *= 0.997;
      if (i < steps) sink.put(Kind::cont, point_of(w));
    }
    if (last) {
      sink.put(Kind::end, point_of(w));
      if (pending.empty()) return;
      w = pending.back().w;
      budget = pending.back().budget;
      pending.pop_back();
      continue;
    }
    sink.put(Kind::branch, point_of(w));
    int rest = budget - cost;
    int child = child_budget(rng, rest, costs);
    Walker side = w;
    side.dir = turned(rng, w.dir, 1.2);
    side.diam = std::max(w.diam * 0.7, double{min_diam});
    pending.push_back({side, rest - child});
    w.dir = turned(rng, w.dir, 0.5);
    w.diam = std::max(w.diam * 0.85, double{min_diam});
    budget = child;
  }
}

// Shares `units` out between the trees at random; each gets at least the smallest budget.
std::vector<int> tree_budgets(Random& rng, int units, int trees, int least, int grain) {
  std::vector<double> weights;
  double total = 0;
  for (int i = 0; i < trees; ++i) total += weights.emplace_back(0.5 + rng.uniform());
  std::vector<int> budgets;
  int shares = (units - least * trees) / grain, given = 0;
  for (int i = 0; i < trees; ++i) {
    int extra = i + 1 < trees ? static_cast<int>(shares * weights[i] / total) : shares - given;
    given += extra;
    budgets.push_back(least + grain * extra);
  }
  return budgets;
}

void grow_random(Random& rng, const Soma& soma, int points, int trees, bool segments, Sink& sink) {
  Costs costs{segments};
  std::vector<int> budgets = segments ? tree_budgets(rng, points / 2, trees, 1, 2)
                                      : tree_budgets(rng, points, trees, 2, 1);
  for (int budget : budgets)
    grow_random_tree(rng, soma, segments ? budget : budget - 1, costs, sink);
}

// One unbranched neurite: a root and then `after_root` points, the last an end point.
void grow_chain(Random& rng, const Walker& start, int after_root, double last_diam, Sink& sink) {
  Walker w = start;
  double first_diam = w.diam;
  sink.put(Kind::root, point_of(w));
  for (int i = 1; i <= after_root; ++i) {
    step(rng, w, 0.3);
    w.diam = first_diam + (last_diam - first_diam) * i / after_root;
    sink.put(i < after_root ? Kind::cont : Kind::end, point_of(w));
  }
}

// Every branch point's continuation is a single end point and its side branch starts with the
// next branch point, so side branches nest about after_root / 2 deep.
void grow_nested(Random& rng, const Soma& soma, int after_root, Sink& sink) {
  Walker spine = root_walker(rng, soma, 150);
  sink.put(Kind::root, point_of(spine));
  int levels = (after_root - 1) / 2;
  for (int i = 1; i <= levels; ++i) {
    step(rng, spine, 0.3);
    spine.diam = 150 - 110.0 * i / levels;
    sink.put(Kind::branch, point_of(spine));
    Walker twig = spine;
    twig.diam = 50;
    step(rng, twig, 1.5);
    sink.put(Kind::end, point_of(twig));
  }
  if ((after_root - 1) % 2 == 1) {
    step(rng, spine, 0.3);
    sink.put(Kind::cont, point_of(spine));
  }
  step(rng, spine, 0.3);
  sink.put(Kind::end, point_of(spine));
}

void grow_many(Random& rng, const Soma& soma, int points, int neurites, Sink& sink) {
  for (int i = 0; i < neurites; ++i) {
    int length = points / neurites + (i < points % neurites ? 1 : 0);
    grow_chain(rng, root_walker(rng, soma, 100), length - 1, 50, sink);
  }
}

// Writes every point twice at the same place. Both copies of a branch point are branch points:
// the second takes the continuation and the side branch, the first gets a zero-length end point
// as its side branch, written when the reader comes back to it.
class Duplicator : public Sink {
 public:
  explicit Duplicator(Sink& out) : out_(out) {}

  void put(Kind kind, const Point& p) override {
    switch (kind) {
      case Kind::root:
        out_.put(Kind::root, p);
        out_.put(Kind::cont, p);
        break;
      case Kind::cont:
        out_.put(Kind::cont, p);
        out_.put(Kind::cont, p);
        break;
      case Kind::branch:
        out_.put(Kind::branch, p);
        out_.put(Kind::branch, p);
        stack_.push_back({p, true});
        stack_.push_back({p, false});
        break;
      case Kind::end:
        out_.put(Kind::cont, p);
        out_.put(Kind::end, p);
        while (!stack_.empty()) {
          Entry top = stack_.back();
          stack_.pop_back();
          if (!top.first_copy) break;
          out_.put(Kind::end, top.at);
        }
        break;
    }
  }

 private:
  struct Entry {
    Point at;
    bool first_copy;
  };
  Sink& out_;
  std::vector<Entry> stack_;
};

// ---------------------------------------------------------------------------------------------
// Output.

class Output {
 public:
  explicit Output(bool discard) : discard_(discard) {}

  std::string& text() { return buf_; }
  void end_line() {
    buf_ += '\n';
    ++lines_;
    if (buf_.size() >= (1u << 20)) flush();
  }
  void flush() {
    bytes_ += buf_.size();
    if (!discard_ && !buf_.empty() &&
        std::fwrite(buf_.data(), 1, buf_.size(), stdout) != buf_.size()) {
      fail(std::string("error writing standard output: ") + std::strerror(errno));
    }
    buf_.clear();
  }
  void close() {
    flush();
    if (!discard_ && std::fflush(stdout) != 0) {
      fail(std::string("error writing standard output: ") + std::strerror(errno));
    }
  }
  int lines() const { return lines_; }
  std::size_t bytes() const { return bytes_; }

 private:
  bool discard_;
  std::string buf_;
  int lines_ = 0;
  std::size_t bytes_ = 0;
};

// Appends v / 10^decimals in fixed notation, right-aligned in width characters.
void put_fixed(std::string& out, long long v, int decimals, int width) {
  char reversed[32];
  int n = 0;
  unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
  for (int i = 0; i < decimals; ++i, a /= 10) reversed[n++] = static_cast<char>('0' + a % 10);
  if (decimals > 0) reversed[n++] = '.';
  do {
    reversed[n++] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (v < 0) reversed[n++] = '-';
  for (int i = n; i < width; ++i) out += ' ';
  while (n > 0) out += reversed[--n];
}

// Appends hundredths as printf's "%g" writes them (they have at most six significant digits).
void put_short(std::string& out, int hundredths) {
  put_fixed(out, hundredths, 2, 0);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
}

void put_int(std::string& out, long long v, int width) {
  put_fixed(out, v, 0, width);
}

// Appends blanks until the line that starts at line_start holds `columns` characters.
void pad_to(std::string& out, std::size_t line_start, std::size_t columns) {
  while (out.size() < line_start + columns) out += ' ';
}

// ---------------------------------------------------------------------------------------------
// Writers. Each keeps the counts that the reader of its syntax will find, and follows the
// reader's branch stack.

struct Counts {
  int tree_points = 0;
  int end_points = 0;
  int neurites = 0;
  int soma_first = 0;
  int soma_last = 0;
  int outline_points = 0;
  int soma_points = 0;
  int max_stack = 0;
  int max_nesting = 0;
};

// Mirrors a reader's branch stack: which points it holds, and how deep in side branches the
// next point lies.
class ReaderStack {
 public:
  void start_tree() { nesting_ = 0; }
  void point(Counts& counts) { counts.max_nesting = std::max(counts.max_nesting, nesting_); }
  void push(Counts& counts) {
    levels_.push_back(nesting_);
    counts.max_stack = std::max(counts.max_stack, static_cast<int>(levels_.size()));
  }
  // False when the stack was empty: the tree is complete.
  bool pop() {
    if (levels_.empty()) return false;
    nesting_ = levels_.back() + 1;
    levels_.pop_back();
    return true;
  }
  bool empty() const { return levels_.empty(); }

 private:
  std::vector<int> levels_;
  int nesting_ = 0;
};

// The three syntaxes with a line per point.
class PointWriter : public Sink {
 public:
  PointWriter(Output& out, Counts& counts) : out_(out), counts_(counts) {}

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
  virtual void write_point(Kind kind, const Point& p) = 0;
  Output& out_;
  Counts& counts_;

 private:
  ReaderStack stack_;
};

constexpr std::string_view qmx_header =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment";
static_assert(qmx_header.size() == 68);

class QmxWriter : public PointWriter {
 public:
  QmxWriter(Output& out, Counts& counts, const Soma& soma) : PointWriter(out, counts) {
    out_.text() += qmx_header;
    out_.end_line();
    std::vector<Point> ring = soma_outline(soma);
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
    static constexpr const char* types[] = {"MTO", " CP", " BP", " NE"};
    write_line(types[static_cast<int>(kind)], p);
  }
  // Number in columns 1-7, type 9-11, x from 17, y 25, z 33, diameter 41.
  void write_line(const char* type, const Point& p) {
    std::string& s = out_.text();
    put_int(s, ++number_, 7);
    s += ' ';
    s += type;
    s += "     ";
    put_fixed(s, p.x, 2, 7);
    s += ' ';
    put_fixed(s, p.y, 2, 7);
    s += ' ';
    put_fixed(s, p.z, 2, 7);
    s += ' ';
    put_fixed(s, p.d, 2, 7);
  }
  int number_ = 0;
};

class Douglas3dWriter : public PointWriter {
 public:
  // Point numbers are line numbers: the reader counts them itself.
  Douglas3dWriter(Output& out, Counts& counts, const Soma& soma) : PointWriter(out, counts) {
    out_.text() += "3d";
    out_.end_line();
    std::vector<Point> ring = soma_outline(soma);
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
    static constexpr const char* types[] = {"mto", "dcp", "bp ", "ne "};
    write_line(types[static_cast<int>(kind)], p);
  }
  // Type in columns 1-3, x from 4, y 17, z 28, diameter 39, in tenths of a micrometre.
  void write_line(const char* type, const Point& p) {
    std::string& s = out_.text();
    s += type;
    put_fixed(s, p.x, 1, 12);
    s += ' ';
    put_fixed(s, p.y, 1, 10);
    s += ' ';
    put_fixed(s, p.z, 1, 10);
    s += ' ';
    put_fixed(s, p.d, 1, 0);
  }
};

class NevinWriter : public PointWriter {
 public:
  NevinWriter(Output& out, Counts& counts, const Soma& soma) : PointWriter(out, counts) {
    out_.text() += " */ ";
    out_.end_line();
    std::vector<Point> profile = soma_profile(soma);
    counts_.soma_first = number_ + 1;
    for (std::size_t i = 0; i < profile.size(); ++i) {
      write_line(i == 0 ? 'S' : i + 1 < profile.size() ? 'B' : 'T', profile[i]);
      out_.end_line();
    }
    counts_.soma_last = number_;
    counts_.soma_points = static_cast<int>(profile.size());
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
    for (int v : {p.x, p.y, p.z, p.d}) {
      s += ' ';
      put_short(s, v);
    }
  }
  int number_ = 0;
};

// Segment lines: identifier and branch order in columns 1-31, length from 32 and diameter from 41
// (both micrometres divided by 10000, which the reader multiplies back), type in 51-53.
class Douglas2dWriter : public Sink {
 public:
  Douglas2dWriter(Output& out, Counts& counts, const Soma& soma, bool point_segments)
      : out_(out), counts_(counts), point_segments_(point_segments) {
    out_.text() += "branchID br.ord. seglth segdiam term";
    out_.end_line();
    write_line(0, 0, 2 * soma.rx, 2 * soma.ry, "som");
    counts_.soma_points = 2;
  }

  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) {
      from_ = p;
      order_ = 1;
      return;
    }
    length_ += distance(from_, p);
    diam_sum_ += p.d;
    ++n_;
    from_ = p;
    if (kind == Kind::cont && !point_segments_) return;
    write_segment(kind == Kind::end ? "ne " : "bp ");
    if (kind == Kind::branch) {
      ++order_;
      starts_.push_back({p, order_});
    } else if (kind == Kind::end && !starts_.empty()) {
      from_ = starts_.back().at;
      order_ = starts_.back().order;
      starts_.pop_back();
    }
  }

  void finish() {
    out_.text() += "end 1 1 1 1 ";
    out_.end_line();
  }
  bool complete() const { return point_segments_ || stack_.empty(); }

 private:
  void write_segment(const char* type) {
    if (!tree_open_) {
      tree_open_ = true;
      ++counts_.neurites;
      stack_.start_tree();
    }
    long long length = std::llround(length_);
    if (length > 9999999) fail("a segment longer than 99999.99 um does not fit its column");
    write_line(++segment_, order_, length, std::llround(diam_sum_ / n_), type);
    counts_.tree_points += 2;
    stack_.point(counts_);
    if (type[0] == 'b') {
      stack_.push(counts_);
    } else {
      ++counts_.end_points;
      if (!stack_.pop()) tree_open_ = false;
    }
    length_ = 0;
    diam_sum_ = 0;
    n_ = 0;
  }
  void write_line(int id, int order, long long length, long long diam, const char* type) {
    std::string& s = out_.text();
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

  struct Start {
    Point at;
    int order;
  };
  Output& out_;
  Counts& counts_;
  bool point_segments_;
  ReaderStack stack_;
  bool tree_open_ = false;
  std::vector<Start> starts_;
  Point from_;
  int order_ = 1;
  int segment_ = 0;
  double length_ = 0, diam_sum_ = 0;
  int n_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Command line.

const char* const usage =
    "Usage: gencell --syntax=qmx|douglas2d|douglas3d|nevin\n"
    "               --shape=random|chain|nested|many|duplicates\n"
    "               [--points=N] [--seed=S] [--neurites=K] [--summary]\n";

long long parse_number(std::string_view name, std::string_view text, long long lo, long long hi) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    fail(std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " +
         std::to_string(hi));
  }
  return v;
}

constexpr std::string_view syntax_names[] = {"qmx", "douglas2d", "douglas3d", "nevin"};
constexpr std::string_view shape_names[] = {"random", "chain", "nested", "many", "duplicates"};

template <typename Enum, std::size_t n>
Enum named(std::string_view what, std::string_view name, const std::string_view (&names)[n]) {
  for (std::size_t i = 0; i < n; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  fail("unknown " + std::string(what) + " " + std::string(name));
}

Options parse_options(int argc, char** argv) {
  Options o;
  bool have_syntax = false, have_shape = false;
  o.command = "gencell";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg != "--summary") {
      o.command += ' ';
      o.command += arg;
    }
    auto value = [&](std::string_view key) -> std::string_view { return arg.substr(key.size()); };
    if (arg == "--summary") {
      o.summary = true;
    } else if (arg == "--help") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else if (arg.starts_with("--syntax=")) {
      o.syntax = named<Syntax>("syntax", value("--syntax="), syntax_names);
      have_syntax = true;
    } else if (arg.starts_with("--shape=")) {
      o.shape = named<Shape>("shape", value("--shape="), shape_names);
      have_shape = true;
    } else if (arg.starts_with("--points=")) {
      o.points = static_cast<int>(parse_number("--points", value("--points="), 2, max_points));
    } else if (arg.starts_with("--seed=")) {
      o.seed = static_cast<std::uint64_t>(
          parse_number("--seed", value("--seed="), 0, 9223372036854775807LL));
    } else if (arg.starts_with("--neurites=")) {
      o.neurites =
          static_cast<int>(parse_number("--neurites", value("--neurites="), 1, max_points));
    } else {
      std::fputs(usage, stderr);
      std::exit(1);
    }
  }
  if (!have_syntax || !have_shape) {
    std::fputs(usage, stderr);
    std::exit(1);
  }
  if (o.neurites != 0 && (o.shape == Shape::chain || o.shape == Shape::nested)) {
    fail("--neurites applies to the shapes random, many and duplicates");
  }
  if (o.neurites == 0) o.neurites = o.shape == Shape::many ? 10000 : 6;
  return o;
}

// ---------------------------------------------------------------------------------------------

void generate(const Options& o, Random& rng, const Soma& soma, Sink& sink) {
  bool segments = o.syntax == Syntax::douglas2d;
  // Tree points after the root: each segment line of douglas2d makes two.
  int after_root = segments ? o.points / 2 : o.points - 1;
  auto check_neurites = [&](int points) {
    if (points < 2 * o.neurites) {
      fail("--points=" + std::to_string(o.points) + " is too few for " +
           std::to_string(o.neurites) + " neurites");
    }
  };
  switch (o.shape) {
    case Shape::random:
      check_neurites(o.points);
      grow_random(rng, soma, o.points, o.neurites, segments, sink);
      break;
    case Shape::chain:
      grow_chain(rng, root_walker(rng, soma, 200), std::max(1, after_root), 30, sink);
      break;
    case Shape::nested:
      grow_nested(rng, soma, std::max(1, after_root), sink);
      break;
    case Shape::many:
      check_neurites(o.points);
      grow_many(rng, soma, o.points, o.neurites, sink);
      break;
    case Shape::duplicates: {
      check_neurites(o.points / 2);
      Duplicator twice(sink);
      grow_random(rng, soma, o.points / 2, o.neurites, segments, twice);
      break;
    }
  }
}

void print_summary(const Options& o, const Counts& c, const Output& out) {
  std::printf("tree_points=%d\nend_points=%d\nneurites=%d\nsoma_first=%d\nsoma_last=%d\n",
              c.tree_points, c.end_points, c.neurites, c.soma_first, c.soma_last);
  if (o.syntax == Syntax::qmx || o.syntax == Syntax::douglas3d) {
    std::printf("outline_points=%d\n", c.outline_points);
  } else {
    std::printf("soma_points=%d\n", c.soma_points);
  }
  std::printf("max_stack=%d\nmax_nesting=%d\nlines=%d\nbytes=%zu\n", c.max_stack, c.max_nesting,
              out.lines(), out.bytes());
}

int run(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  Random rng(o.seed);
  Soma soma = make_soma(rng);
  Output out(o.summary);
  Counts counts;
  out.text() += o.command;
  out.end_line();
  bool complete = true;
  switch (o.syntax) {
    case Syntax::qmx: {
      QmxWriter w(out, counts, soma);
      generate(o, rng, soma, w);
      complete = w.complete();
      break;
    }
    case Syntax::douglas3d: {
      Douglas3dWriter w(out, counts, soma);
      generate(o, rng, soma, w);
      complete = w.complete();
      break;
    }
    case Syntax::nevin: {
      NevinWriter w(out, counts, soma);
      generate(o, rng, soma, w);
      complete = w.complete();
      break;
    }
    case Syntax::douglas2d: {
      Douglas2dWriter w(out, counts, soma, o.shape == Shape::chain);
      generate(o, rng, soma, w);
      w.finish();
      complete = w.complete();
      break;
    }
  }
  if (!complete) fail("internal error: a tree was left open");
  out.close();
  if (o.summary) print_summary(o, counts, out);
  int soma_count = counts.outline_points + counts.soma_points;
  std::fprintf(stderr,
               "gencell: wrote %d tree points (%d end points, %d neurites) and %d soma points in "
               "%d lines\n",
               counts.tree_points, counts.end_points, counts.neurites, soma_count, out.lines());
  return 0;
}

}  // namespace
}  // namespace arborix::gencell

int main(int argc, char** argv) {
  return arborix::gencell::run(argc, argv);
}
