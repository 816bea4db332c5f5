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
//
// The parts: geometry.h (random numbers, points and the stream of tree points, the soma),
// shapes.h (the generated trees), swc_import.h (--from-swc), writers.h (a writer a syntax, in
// legacy_writers.cc and asc_swc_writers.cc), output.h (the output and its columns) and
// summary.h (--summary).

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "gencell/geometry.h"
#include "gencell/output.h"
#include "gencell/shapes.h"
#include "gencell/summary.h"
#include "gencell/swc_import.h"
#include "gencell/writers.h"

namespace arborix::gencell {
namespace {

constexpr int max_points = 9000000;  // the QMX point number column holds seven digits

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
  const Trees trees = [&](Sink& sink) {
    if (converting) {
      write_swc_trees(cell, sink, added);
    } else {
      generate(o.shape, o.points, o.neurites, o.syntax == Syntax::douglas2d, rng, soma, sink);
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
  const bool complete = o.syntax == Syntax::asc ? write_asc(out, counts, style, forms, trees)
                        : o.syntax == Syntax::swc
                            ? write_swc(out, counts, style, forms, trees)
                            : write_legacy(o.syntax, out, counts, style, forms, trees,
                                           !converting && o.shape == Shape::chain, converting);
  if (!complete) fail("internal error: a tree was left open");
  out.close();
  if (o.summary) {
    print_summary(o.syntax, counts, out);
    if (converting) print_conversion_summary(o.syntax, cell, forms, added);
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
