// The vocabulary of gencell: random numbers, points and the stream of tree points, the walk that
// grows a generated neurite, and the soma in the forms the syntaxes take it.
#pragma once

#include <cstdint>
#include <vector>

namespace arborix::gencell {

constexpr int box = 99000;    // hundredths of a micrometre: +-990 um
constexpr int min_diam = 25;  // hundredths of a micrometre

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

Vec unit_vector(Random& rng);
Vec turned(Random& rng, const Vec& dir, double turn);

// A Point holds its values as integers in the units of the output's Style: hundredths of a
// micrometre for a generated cell, millionths for a converted one.
struct Point {
  long long x = 0, y = 0, z = 0, d = 0;
};

double distance(const Point& a, const Point& b);

// cos(k * 22.5 degrees), exactly the same on every machine.
double cos16(int k);

enum class Kind { root, cont, branch, end };

// A tree starts with a root; a branch point is followed by its continuation up to an end point,
// after which the stream goes on with the side branch of the latest branch point not yet taken
// up; the end point that finds no such branch point closes the tree. This is the order in which
// all four readers take their points.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void put(Kind kind, const Point& p) = 0;
  // The SWC type of the tree whose root comes next; only asc and swc write it.
  virtual void tree_type(int /*swc_type*/) {}
};

struct Walker {
  Point at;
  Vec dir;
  double diam = 100;
};

// One step of 0.6 to 1.4 um, turning a little, mirrored at the walls of the box; never zero.
void step(Random& rng, Walker& w, double turn);
Point point_of(const Walker& w);

// The soma of a generated cell: an ellipse of half-axes rx, ry around the origin in the x-y
// plane.
struct Soma {
  int rx = 0, ry = 0;
};

Soma make_soma(Random& rng);
// A neurite leaves the soma's surface in a random direction.
Walker root_walker(Random& rng, const Soma& soma, double diam);

// The soma in the form each syntax takes it, in the units of the output's Style.
struct SomaForms {
  std::vector<Point> outline;   // qmx, douglas3d: a closed outline (empty: none)
  std::vector<Point> run;       // nevin: 3D points with diameters
  double length = 0, diam = 0;  // douglas2d: the cylinder of the "som" line
};

SomaForms generated_soma(const Soma& soma);

}  // namespace arborix::gencell
