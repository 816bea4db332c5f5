// gencell: writes a valid morphology file of any size in any of the four legacy input syntaxes,
// in Neurolucida ASC or in SWC, for tests and for the benchmark (bench/run.sh); or converts a
// real reconstruction in the SWC format into one of them.
//
//   gencell --syntax=qmx|douglas2d|douglas3d|nevin|asc|swc
//           --shape=random|chain|nested|many|duplicates
//           [--points=N] [--seed=S] [--neurites=K] [--summary]
//   gencell --syntax=qmx|douglas2d|douglas3d|nevin|asc|swc --from-swc=PATH [--summary]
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
//
// --from-swc reads an SWC file ('#' comment lines; point lines "n type x y z radius parent",
// parent -1 for a root, type 1 the soma; CR LF and any blanks between the fields) and writes it
// with every point, diameters twice the radii. The comment lines before the first point follow
// the command line in the description.
//   Soma (the type-1 points, which must form one tree). Their order is a walk of that tree from
//   one end of its longest path, each side branch before the line goes on. qmx and douglas3d
//   take it as an outline in the x-y plane, traced down one side of that line and back up the
//   other through the two ends of each point's cross-section (perpendicular to the line, as wide
//   as the point's diameter); a fork is passed round from left to right, and where the line turns
//   sharply the outline may cross itself a little. An outline of the points themselves would
//   have no area for the usual somas (three points on a line, or a stack of cross-sections on
//   one axis), and a reader drops such an outline. A one-point soma is a 16-point circle of its
//   radius. nevin takes the points as its soma run (S, B..., T), a single
//   point as one S. The douglas2d "som" line has the length and the diameter that arborix
//   derives from that run (length along it, length-weighted mean diameter), for one point a
//   cylinder as long as it is wide. A soma of no size (radius 0) gives no outline.
//   Neurites. Every tree of non-soma points is one, in the file order of its first point. Its
//   root is the soma point it hangs from (with the diameter of its first point: the soma's
//   radius belongs to the soma), or its own first point when it hangs from none. The points
//   follow depth first in the readers' order: after a branch point its first child (in file
//   order) continues the line; an end point returns to the latest branch point, whose next child
//   comes next. The syntaxes are binary, so a point with k > 2 children is written k - 1 times
//   at the same place, each a branch point continuing the one before; a root cannot branch, so a
//   tree forking at its own root starts with zero-length branch points after it, and a lone point
//   is a root with a zero-length end point.
//   Values. Each is printed as exactly as its column allows: in full where it fits, else rounded
//   to fewer decimals (qmx holds 7 characters, douglas3d tenths of a micrometre in 10 to 12);
//   nevin has no columns. douglas2d writes a segment per piece between branch and end points,
//   as long as the piece and of the length-weighted mean diameter, which keeps its length and
//   membrane area (to 0.01 um).
//   --summary adds swc_points, swc_soma_points, added_roots (attachment points), fork_copies (the
//   zero-length points), soma_warning (1: arborix will warn of too few soma points), stand_in
//   (1: arborix finds no soma of any size and writes its stand-in soma) and
//   zero_length_neurites (the numbers of the neurites a KALVEN model leaves out).
// tools/check_corpus.sh converts the real cells of the shared corpus this way and checks them.
//
// asc writes the soma outline as one CellBody contour and each tree as a list whose branch
// points open a split: the continuation is its first branch, the side branch its second. The
// description lines become ';' comments. Generated trees are typed by their number (the
// second an Axon, the third Apical, the others Dendrite), converted ones by their SWC type
// (2 Axon, 4 Apical, any other Dendrite). A branch that begins where its branch point lies (the
// copies of a point with more than two children, a duplicated branch point) is a duplicate that
// the reader drops, so the summary leaves it out of tree_points and end_points: there these
// count the points the reader keeps and the tips of the trees. soma_first and soma_last are 0,
// max_stack is the deepest nesting of splits.
//
// swc writes the soma's 3D points (nevin's run) as a chain of type-1 points and each tree depth
// first in the readers' order, its root's parent the first soma point, typed as asc types them;
// the side branch of a branch point follows the end of its continuation. Ids count from 1 in
// writing order. The description lines become '#' comments; soma_points counts the soma
// points, soma_first and soma_last are 0.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace arborix::gencell {
namespace {

constexpr int box = 99000;           // hundredths of a micrometre: +-990 um
constexpr int min_diam = 25;         // hundredths of a micrometre
constexpr int max_points = 9000000;  // the QMX point number column holds seven digits

enum class Syntax { qmx, douglas2d, douglas3d, nevin, asc, swc };
enum class Shape { random, chain, nested, many, duplicates };

struct Options {
  Syntax syntax = Syntax::qmx;
  Shape shape = Shape::random;
  int points = 1000;
  std::uint64_t seed = 1;
  int neurites{};  // 0: the shape's default
  bool summary{};
  std::string swc_path;  // --from-swc: convert this file instead of generating a cell
  std::string command;   // the arguments as given, for the description line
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
// Geometry in hundredths of a micrometre. A Point holds its values as integers in the units of
// the output's Style: hundredths for a generated cell, millionths for a converted one.

struct Point {
  long long x = 0, y = 0, z = 0, d = 0;
};

enum class Kind { root, cont, branch, end };

struct Walker {
  Point at;
  Vec dir;
  double diam = 100;
};

long long mirrored(long long v, double& dir) {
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
  // The SWC type of the tree whose root comes next; only asc writes it.
  virtual void tree_type(int /*swc_type*/) {}
};

struct Pending {
  Walker w;
  int budget{};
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
  int lines_{};
  std::size_t bytes_{};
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

long long power_of_ten(int n) {
  long long p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// v / 10^n rounded half away from zero.
long long rounded(long long v, int n) {
  if (n == 0) return v;
  long long p = power_of_ten(n);
  return v >= 0 ? (v + p / 2) / p : -((p / 2 - v) / p);
}

// Appends v / 10^decimals without trailing zeros (for hundredths this is printf's "%g", as they
// have at most six significant digits), right-aligned in width characters. Where that is too
// wide, with fewer decimals, rounded; width 0 sets no limit.
void put_fitted(std::string& out, long long v, int decimals, int width) {
  const std::size_t start = out.size();
  const std::size_t room = width == 0 ? std::string::npos : static_cast<std::size_t>(width);
  for (int kept = decimals; kept >= 0; --kept) {
    put_fixed(out, rounded(v, decimals - kept), kept, 0);
    if (kept > 0) {
      while (out.back() == '0') out.pop_back();
      if (out.back() == '.') out.pop_back();
    }
    std::size_t size = out.size() - start;
    if (size <= room) {
      if (width > 0) out.insert(start, room - size, ' ');
      return;
    }
    out.resize(start);
  }
  std::string value;
  put_fitted(value, v, decimals, 0);
  fail("the value " + value + " does not fit a column of " + std::to_string(width) + " characters");
}

// How the writers print a Point's values. A generated cell keeps all its values at two
// decimals; a converted cell is printed as exactly as each column allows.
struct Style {
  int decimals = 2;  // a Point's unit is 10^-decimals um
  bool fit{};

  // Appends v in units of 10^shift um (1: tenths), right-aligned in width.
  void put(std::string& out, long long v, int shift, int width) const {
    if (fit) {
      put_fitted(out, v, decimals - shift, width);
    } else {
      put_fixed(out, v, decimals - shift, width);
    }
  }
  // A length in the Point unit as a whole number of hundredths of a micrometre.
  long long hundredths(double v) const {
    return std::llround(v / static_cast<double>(power_of_ten(decimals - 2)));
  }
};

constexpr Style generated_style{2, false};
constexpr Style converted_style{6, true};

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
  int tree_points{};
  int end_points{};
  int neurites{};
  int soma_first{};
  int soma_last{};
  int outline_points{};
  int soma_points{};
  int max_stack{};
  int max_nesting{};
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
  int nesting_{};
};

// The soma in the form each syntax takes it, in the units of the output's Style.
struct SomaForms {
  std::vector<Point> outline;   // qmx, douglas3d: a closed outline (empty: none)
  std::vector<Point> run;       // nevin: 3D points with diameters
  double length = 0, diam = 0;  // douglas2d: the cylinder of the "som" line
};

SomaForms generated_soma(const Soma& soma) {
  return {soma_outline(soma), soma_profile(soma), 2.0 * soma.rx, 2.0 * soma.ry};
}

// The three syntaxes with a line per point.
class PointWriter : public Sink {
 public:
  PointWriter(Output& out, Counts& counts, const Style& style)
      : out_(out), counts_(counts), style_(style) {}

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
  const Style& style_;

 private:
  ReaderStack stack_;
};

constexpr std::string_view qmx_header =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment";
static_assert(qmx_header.size() == 68);

class QmxWriter : public PointWriter {
 public:
  QmxWriter(Output& out, Counts& counts, const Style& style, const SomaForms& soma)
      : PointWriter(out, counts, style) {
    out_.text() += qmx_header;
    out_.end_line();
    const std::vector<Point>& ring = soma.outline;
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
    static constexpr const char* types[] = {"MTO", " CP", " BP", " NE"};
    write_line(types[static_cast<int>(kind)], p);
  }
  // Number in columns 1-7, type 9-11, x from 17, y 25, z 33, diameter 41.
  void write_line(const char* type, const Point& p) {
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

  void put(Kind kind, const Point& p) override {
    if (kind == Kind::root) {
      from_ = p;
      order_ = 1;
      return;
    }
    double piece = distance(from_, p);
    length_ += piece;
    area_ += piece * static_cast<double>(from_.d + p.d) / 2;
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
    long long length = style_.hundredths(length_);
    if (length > 9999999) fail("a segment longer than 99999.99 um does not fit its column");
    double diam = keep_area_ && length_ > 0 ? area_ / length_ : diam_sum_ / n_;
    write_line(++segment_, order_, length, style_.hundredths(diam), type);
    counts_.tree_points += 2;
    stack_.point(counts_);
    if (type[0] == 'b') {
      stack_.push(counts_);
    } else {
      ++counts_.end_points;
      if (!stack_.pop()) tree_open_ = false;
    }
    length_ = 0;
    area_ = 0;
    diam_sum_ = 0;
    n_ = 0;
  }
  void write_line(int id, int order, long long length, long long diam, const char* type) {
    if (diam > 99999999) fail("a diameter above 999999.99 um does not fit its column");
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

// ---------------------------------------------------------------------------------------------
// Conversion of an SWC file.

struct SwcNode {
  int id{};
  int type{};
  Point at;         // in millionths of a micrometre (converted_style); d is twice the radius
  int parent = -1;  // index of the parent node, -1 for a root
  int line{};
};

struct SwcCell {
  std::string path;
  std::vector<std::string> comments;       // the comment lines before the first point
  std::vector<SwcNode> nodes;              // in file order
  std::vector<std::vector<int>> children;  // of each node, in file order

  bool soma(int i) const { return nodes[i].type == 1; }
};

[[noreturn]] void bad_swc(const SwcCell& cell, int line, const std::string& what) {
  fail(cell.path + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  for (;;) {
    i = line.find_first_not_of(" \t", i);
    if (i == std::string_view::npos) return out;
    std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
    out.push_back(line.substr(i, end - i));
    i = end;
  }
}

bool whole(std::string_view text, int& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size();
}

// A value in micrometres as millionths; false unless it is a finite number within +-10^9 um.
bool millionths(std::string_view text, long long& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double um = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), um);
  if (ec != std::errc() || end != text.data() + text.size() || !(std::fabs(um) <= 1e9)) {
    return false;
  }
  v = std::llround(um * 1e6);
  return true;
}

void read_swc_point(SwcCell& cell, std::string_view line, int number,
                    std::vector<int>& parent_ids) {
  std::vector<std::string_view> f = words(line);
  if (f.size() != 7) {
    bad_swc(cell, number,
            "a point line has the 7 fields n, type, x, y, z, radius, parent, not " +
                std::to_string(f.size()));
  }
  SwcNode node;
  node.line = number;
  long long radius = 0;
  int parent = 0;
  if (!whole(f[0], node.id) || node.id < 0) bad_swc(cell, number, "bad point number");
  if (!whole(f[1], node.type)) bad_swc(cell, number, "bad type");
  if (!millionths(f[2], node.at.x) || !millionths(f[3], node.at.y) ||
      !millionths(f[4], node.at.z) || !millionths(f[5], radius)) {
    bad_swc(cell, number, "bad coordinate or radius");
  }
  if (radius < 0) bad_swc(cell, number, "negative radius");
  if (!whole(f[6], parent)) bad_swc(cell, number, "bad parent");
  node.at.d = 2 * radius;
  cell.nodes.push_back(node);
  parent_ids.push_back(parent);
}

// Every node reached from a root, or the first one caught in a cycle of parents is named.
void check_acyclic(const SwcCell& cell) {
  std::vector<char> reached(cell.nodes.size(), 0);
  std::vector<int> stack;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (cell.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
  }
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    reached[v] = 1;
    for (int c : cell.children[v]) stack.push_back(c);
  }
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!reached[i]) bad_swc(cell, cell.nodes[i].line, "the point lies on a cycle of parents");
  }
}

// The soma points must form one tree of their own: a neurite may hang from the soma, not the
// soma from a neurite.
void check_soma(const SwcCell& cell) {
  int trees = 0;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    const SwcNode& n = cell.nodes[i];
    if (!cell.soma(static_cast<int>(i))) continue;
    if (n.parent < 0) {
      ++trees;
    } else if (!cell.soma(n.parent)) {
      bad_swc(cell, n.line, "a soma point whose parent is no soma point");
    }
  }
  if (trees > 1) {
    fail(cell.path + ": the soma points form " + std::to_string(trees) +
         " separate trees; one is needed");
  }
}

SwcCell read_swc(const std::string& path) {
  SwcCell cell;
  cell.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path + ": " + std::strerror(errno));
  std::vector<int> parent_ids;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '#') {
      if (cell.nodes.empty()) cell.comments.push_back(line);
      continue;
    }
    read_swc_point(cell, line, number, parent_ids);
  }
  if (in.bad()) fail(path + ": read error");
  if (cell.nodes.empty()) fail(path + ": no points");
  std::unordered_map<int, int> index;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!index.emplace(cell.nodes[i].id, static_cast<int>(i)).second) {
      bad_swc(cell, cell.nodes[i].line,
              "point number " + std::to_string(cell.nodes[i].id) + " given twice");
    }
  }
  cell.children.resize(cell.nodes.size());
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (parent_ids[i] < 0) continue;
    auto found = index.find(parent_ids[i]);
    if (found == index.end()) {
      bad_swc(cell, cell.nodes[i].line, "no point numbered " + std::to_string(parent_ids[i]));
    }
    cell.nodes[i].parent = found->second;
    cell.children[found->second].push_back(static_cast<int>(i));
  }
  check_acyclic(cell);
  check_soma(cell);
  return cell;
}

// The soma points as a tree rooted at one end of its longest path, so that a soma given as a
// line of cross-sections is walked from one end to the other. Local indices 0..size-1.
struct SomaTree {
  std::vector<Point> at;
  std::vector<std::vector<int>> children;  // side branches before the main child
  std::vector<int> parent;                 // -1 for the root
  std::vector<int> preorder;               // the root first
  std::vector<double> dir_x, dir_y;        // unit direction of the centre line in the x-y plane
};

double distance_xy(const Point& a, const Point& b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Parents, pre-order and path lengths from `root` over the undirected soma edges.
void walk_soma(const std::vector<std::vector<int>>& edges, const std::vector<Point>& at, int root,
               std::vector<int>& parent, std::vector<int>& preorder, std::vector<double>& far) {
  parent.assign(at.size(), -1);
  far.assign(at.size(), 0);
  preorder.clear();
  std::vector<int> stack{root};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    preorder.push_back(v);
    for (auto it = edges[v].rbegin(); it != edges[v].rend(); ++it) {
      if (*it == parent[v]) continue;
      parent[*it] = v;
      far[*it] = far[v] + distance(at[v], at[*it]);
      stack.push_back(*it);
    }
  }
}

SomaTree soma_tree(const SwcCell& cell) {
  SomaTree t;
  std::vector<int> local(cell.nodes.size(), -1);
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!cell.soma(static_cast<int>(i))) continue;
    local[i] = static_cast<int>(t.at.size());
    t.at.push_back(cell.nodes[i].at);
  }
  std::vector<std::vector<int>> edges(t.at.size());
  int first_root = 0;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (local[i] < 0) continue;
    int p = cell.nodes[i].parent;
    if (p < 0) {
      first_root = local[i];
      continue;
    }
    edges[local[p]].push_back(local[i]);
    edges[local[i]].push_back(local[p]);
  }
  std::vector<double> far;
  walk_soma(edges, t.at, first_root, t.parent, t.preorder, far);
  int end = static_cast<int>(std::max_element(far.begin(), far.end()) - far.begin());
  walk_soma(edges, t.at, end, t.parent, t.preorder, far);

  // The main child leads to the farthest tip; it goes last.
  std::vector<double> height(t.at.size(), 0);
  std::vector<int> main_child(t.at.size(), -1);
  for (auto it = t.preorder.rbegin(); it != t.preorder.rend(); ++it) {
    int v = *it, p = t.parent[v];
    if (p < 0) continue;
    double h = height[v] + distance(t.at[p], t.at[v]);
    if (main_child[p] < 0 || h > height[p]) {
      height[p] = h;
      main_child[p] = v;
    }
  }
  t.children.resize(t.at.size());
  for (int v : t.preorder) {
    if (t.parent[v] >= 0 && v != main_child[t.parent[v]]) t.children[t.parent[v]].push_back(v);
  }
  for (std::size_t v = 0; v < t.at.size(); ++v) {
    if (main_child[v] >= 0) t.children[v].push_back(main_child[v]);
  }

  t.dir_x.assign(t.at.size(), 1);
  t.dir_y.assign(t.at.size(), 0);
  for (int v : t.preorder) {
    const Point& prev = t.at[t.parent[v] < 0 ? v : t.parent[v]];
    const Point& next = t.at[main_child[v] < 0 ? v : main_child[v]];
    double len = distance_xy(prev, next);
    if (len > 0) {
      t.dir_x[v] = static_cast<double>(next.x - prev.x) / len;
      t.dir_y[v] = static_cast<double>(next.y - prev.y) / len;
    } else if (t.parent[v] >= 0) {
      t.dir_x[v] = t.dir_x[t.parent[v]];
      t.dir_y[v] = t.dir_y[t.parent[v]];
    }
  }
  return t;
}

// The outline traced around the soma's cross-sections in the x-y plane: down one side of the
// centre line and back up the other, each point giving the two ends of its cross-section,
// perpendicular to the line; at a fork the side branches are visited from left to right.
std::vector<Point> soma_tree_outline(const SomaTree& t) {
  auto side = [&](int v, double sign) {
    double r = sign * static_cast<double>(t.at[v].d) / 2;
    Point p = t.at[v];
    p.x += std::llround(-r * t.dir_y[v]);
    p.y += std::llround(r * t.dir_x[v]);
    p.d = 0;
    return p;
  };
  auto angle = [&](int v, int c) {
    double wx = static_cast<double>(t.at[c].x - t.at[v].x);
    double wy = static_cast<double>(t.at[c].y - t.at[v].y);
    return std::atan2(t.dir_x[v] * wy - t.dir_y[v] * wx, t.dir_x[v] * wx + t.dir_y[v] * wy);
  };
  std::vector<Point> ring;
  struct Visit {
    int node;
    std::vector<int> next;  // children still to visit, the next one last
  };
  auto enter = [&](int v) {
    ring.push_back(side(v, 1));
    std::vector<int> kids = t.children[v];
    std::stable_sort(kids.begin(), kids.end(),
                     [&](int a, int b) { return angle(v, a) < angle(v, b); });
    return Visit{v, kids};
  };
  std::vector<Visit> stack{enter(t.preorder.front())};
  while (!stack.empty()) {
    if (stack.back().next.empty()) {
      ring.push_back(side(stack.back().node, -1));
      stack.pop_back();
      continue;
    }
    int c = stack.back().next.back();
    stack.back().next.pop_back();
    stack.push_back(enter(c));
  }
  return ring;
}

// The soma points in the order of the soma tree, each side branch before the main line goes on.
std::vector<Point> soma_tree_run(const SomaTree& t) {
  std::vector<Point> run;
  std::vector<int> stack{t.preorder.front()};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    run.push_back(t.at[v]);
    const std::vector<int>& kids = t.children[v];
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return run;
}

// The soma as arborix reduces a run of 3D points: the length along it and the length-weighted
// mean of the pieces' mean diameters; a single point is a cylinder as long as it is wide.
void soma_cylinder(SomaForms& forms) {
  const std::vector<Point>& run = forms.run;
  double length = 0, weighted = 0, widest = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    widest = std::max(widest, static_cast<double>(run[i].d));
    if (i == 0) continue;
    double piece = distance(run[i - 1], run[i]);
    length += piece;
    weighted += static_cast<double>(run[i - 1].d + run[i].d) * piece;
  }
  if (length > 0) {
    forms.length = length;
    forms.diam = weighted / (2 * length);
  } else {
    forms.length = forms.diam = widest;
  }
}

SomaForms swc_soma(const SwcCell& cell) {
  SomaForms forms;
  if (std::none_of(cell.nodes.begin(), cell.nodes.end(),
                   [](const SwcNode& n) { return n.type == 1; })) {
    return forms;
  }
  SomaTree t = soma_tree(cell);
  forms.run = soma_tree_run(t);
  soma_cylinder(forms);
  long long widest = 0;
  for (const Point& p : t.at) widest = std::max(widest, p.d);
  if (widest == 0) return forms;  // an outline of no area, which the readers would drop
  if (t.at.size() == 1) {
    const Point& c = t.at[0];
    for (int k = 0; k < 16; ++k) {
      forms.outline.push_back({c.x + std::llround(static_cast<double>(c.d) / 2 * cos16(k)),
                               c.y + std::llround(static_cast<double>(c.d) / 2 * cos16(k - 4)), c.z,
                               0});
    }
  } else {
    forms.outline = soma_tree_outline(t);
  }
  return forms;
}

struct Additions {
  int roots{};   // attachment points: a copy of the soma point a neurite hangs from
  int copies{};  // zero-length points for multifurcations and single-point trees
  int neurites{};
  std::vector<int> zero_length;  // numbers (from 1) of the neurites whose points all coincide
};

// One neurite in the readers' order. A point with k > 2 children is k - 1 branch points at the
// same place, each the continuation of the one before: the first child continues the line, and
// the others follow in their order as the reader takes the branch points back. A root cannot
// branch, so a tree that forks at its root starts with a zero-length step to a branch point.
void write_swc_tree(const SwcCell& cell, int start, Sink& sink, Additions& added) {
  const SwcNode& first = cell.nodes[start];
  const Point root = first.parent >= 0 ? cell.nodes[first.parent].at : first.at;
  bool moved = false;
  auto put = [&](Kind kind, const Point& p) {
    moved = moved || p.x != root.x || p.y != root.y || p.z != root.z;
    sink.put(kind, p);
  };
  std::vector<int> stack;
  // `lines` branch points at v, then v's children in their order.
  auto fan_out = [&](int v, std::size_t lines) {
    for (std::size_t i = 0; i < lines; ++i) put(Kind::branch, cell.nodes[v].at);
    const std::vector<int>& kids = cell.children[v];
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  };
  std::size_t kids = cell.children[start].size();
  if (first.parent >= 0) {
    Point attachment = root;
    attachment.d = first.at.d;
    put(Kind::root, attachment);
    ++added.roots;
    stack.push_back(start);
  } else if (kids == 0) {
    put(Kind::root, first.at);
    put(Kind::end, first.at);
    ++added.copies;
  } else {
    put(Kind::root, first.at);
    fan_out(start, kids - 1);
    added.copies += static_cast<int>(kids) - 1;
  }
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    std::size_t k = cell.children[v].size();
    if (k == 0) {
      put(Kind::end, cell.nodes[v].at);
    } else if (k == 1) {
      put(Kind::cont, cell.nodes[v].at);
      stack.push_back(cell.children[v][0]);
    } else {
      fan_out(v, k - 1);
      added.copies += static_cast<int>(k) - 2;
    }
  }
  ++added.neurites;
  if (!moved) added.zero_length.push_back(added.neurites);
}

// Every tree of points that are not soma points is a neurite, in the order of its first point.
void write_swc_trees(const SwcCell& cell, Sink& sink, Additions& added) {
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    int p = cell.nodes[i].parent;
    if (!cell.soma(static_cast<int>(i)) && (p < 0 || cell.soma(p))) {
      sink.tree_type(cell.nodes[i].type);
      write_swc_tree(cell, static_cast<int>(i), sink, added);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Command line.

const char* const usage =
    "Usage: gencell --syntax=qmx|douglas2d|douglas3d|nevin|asc|swc\n"
    "               --shape=random|chain|nested|many|duplicates\n"
    "               [--points=N] [--seed=S] [--neurites=K] [--summary]\n"
    "       gencell --syntax=qmx|douglas2d|douglas3d|nevin|asc|swc --from-swc=PATH [--summary]\n";

long long parse_number(std::string_view name, std::string_view text, long long lo, long long hi) {
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    fail(std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " +
         std::to_string(hi));
  }
  return v;
}

constexpr std::string_view syntax_names[] = {"qmx",   "douglas2d", "douglas3d",
                                             "nevin", "asc",       "swc"};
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
  bool have_syntax = false, have_shape = false, converting = false, generating = false;
  o.command = "gencell";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view key) -> std::string_view { return arg.substr(key.size()); };
    if (arg.starts_with("--from-swc=")) {
      o.swc_path = value("--from-swc=");
      converting = true;
      // The file's name alone, so that the description does not depend on where it lies.
      o.command += " --from-swc=";
      o.command += o.swc_path.substr(o.swc_path.find_last_of('/') + 1);
      continue;
    }
    if (arg != "--summary") {
      o.command += ' ';
      o.command += arg;
    }
    generating = generating || (arg != "--summary" && !arg.starts_with("--syntax="));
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
  if (converting) {
    if (generating) fail("--from-swc takes no --shape, --points, --seed or --neurites");
    if (o.swc_path.empty()) fail("--from-swc needs a file name");
  }
  if (!have_syntax || !(have_shape || converting)) {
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
  if (o.syntax == Syntax::qmx || o.syntax == Syntax::douglas3d || o.syntax == Syntax::asc) {
    std::printf("outline_points=%d\n", c.outline_points);
  } else {
    std::printf("soma_points=%d\n", c.soma_points);
  }
  std::printf("max_stack=%d\nmax_nesting=%d\nlines=%d\nbytes=%zu\n", c.max_stack, c.max_nesting,
              out.lines(), out.bytes());
}

// No membrane between the soma points: every piece has no length or no width.
bool no_membrane(const std::vector<Point>& run) {
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (distance(run[i - 1], run[i]) > 0 && run[i - 1].d + run[i].d > 0) return false;
  }
  return true;
}

// Whether arborix finds no soma of any size in the file and writes its stand-in soma.
bool stand_in(const Options& o, const SomaForms& soma) {
  switch (o.syntax) {
    case Syntax::nevin:
      return soma.run.size() < 2 || no_membrane(soma.run);
    case Syntax::swc:  // one point is a sphere of its radius
      return soma.run.empty() ||
             (soma.run.size() == 1 ? soma.run[0].d == 0 : no_membrane(soma.run));
    case Syntax::douglas2d:
      return converted_style.hundredths(soma.length) == 0 ||
             converted_style.hundredths(soma.diam) == 0;
    default:
      return soma.outline.empty();
  }
}

// What a converted cell adds: the points of the SWC file, the points made for the legacy syntax,
// whether arborix will find too few soma points (no soma, or one of no size) and warn, and the
// neurites of no length, which a KALVEN model leaves out with a warning.
void print_conversion_summary(const Options& o, const SwcCell& cell, const SomaForms& soma,
                              const Additions& added) {
  long soma_points = std::count_if(cell.nodes.begin(), cell.nodes.end(),
                                   [](const SwcNode& n) { return n.type == 1; });
  bool warning = o.syntax == Syntax::nevin       ? soma.run.size() < 2
                 : o.syntax == Syntax::douglas2d ? false
                 : o.syntax == Syntax::swc       ? stand_in(o, soma)
                                                 : soma.outline.empty();
  std::printf(
      "swc_points=%zu\nswc_soma_points=%ld\nadded_roots=%d\nfork_copies=%d\n"
      "soma_warning=%d\nstand_in=%d\nzero_length_neurites=",
      cell.nodes.size(), soma_points, added.roots, added.copies, warning ? 1 : 0,
      stand_in(o, soma) ? 1 : 0);
  for (std::size_t i = 0; i < added.zero_length.size(); ++i) {
    std::printf(i == 0 ? "%d" : " %d", added.zero_length[i]);
  }
  std::printf("\n");
}

int run(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  const bool converting = !o.swc_path.empty();
  const Style& style = converting ? converted_style : generated_style;
  Random rng(o.seed);
  Soma soma;
  SwcCell cell;
  SomaForms forms;
  if (converting) {
    cell = read_swc(o.swc_path);
    forms = swc_soma(cell);
  } else {
    soma = make_soma(rng);
    forms = generated_soma(soma);
  }
  Additions added;
  auto trees = [&](Sink& sink) {
    if (converting) {
      write_swc_trees(cell, sink, added);
    } else {
      generate(o, rng, soma, sink);
    }
  };
  Output out(o.summary);
  Counts counts;
  const std::string_view comment_start = o.syntax == Syntax::asc   ? ";"
                                         : o.syntax == Syntax::swc ? "# "
                                                                   : "";
  out.text() += comment_start;
  out.text() += o.command;
  out.end_line();
  for (const std::string& comment : cell.comments) {
    if (o.syntax != Syntax::swc || !comment.starts_with('#')) out.text() += comment_start;
    out.text() += comment;
    out.end_line();
  }
  bool complete = true;
  switch (o.syntax) {
    case Syntax::qmx: {
      QmxWriter w(out, counts, style, forms);
      trees(w);
      complete = w.complete();
      break;
    }
    case Syntax::douglas3d: {
      Douglas3dWriter w(out, counts, style, forms);
      trees(w);
      complete = w.complete();
      break;
    }
    case Syntax::nevin: {
      NevinWriter w(out, counts, style, forms);
      trees(w);
      complete = w.complete();
      break;
    }
    case Syntax::douglas2d: {
      Douglas2dWriter w(out, counts, style, forms, !converting && o.shape == Shape::chain,
                        converting);
      trees(w);
      w.finish();
      complete = w.complete();
      break;
    }
    case Syntax::asc: {
      AscWriter w(out, counts, style, forms);
      trees(w);
      complete = w.complete();
      break;
    }
    case Syntax::swc: {
      SwcWriter w(out, counts, style, forms);
      trees(w);
      complete = w.complete();
      break;
    }
  }
  if (!complete) fail("internal error: a tree was left open");
  out.close();
  if (o.summary) {
    print_summary(o, counts, out);
    if (converting) print_conversion_summary(o, cell, forms, added);
  }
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
