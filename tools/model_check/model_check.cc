/*
 * Loads a KALVEN model into a Simulation and judges the cell that results, more than the wording
 * of the file. kalven() passes on the faults of the load and continues only if the load succeeded.
 * A plain file is then checked from the top scope, a class file through two objects created from
 * it. Both ways lead through cell_of() to cell_checks(), which fills Totals before comparing them
 * with the header and the caller's KalvenChecks. class_checks() goes on to call the methods of one
 * object and watches that the other keeps still.
 */
#include "model_check/model_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/check_text.h"
#include "model_check/kalven_reader.h"

namespace model_check {
namespace {

// ---------------------------------------------------------------------------------------------
// KALVEN

// The class the header names ("written as KALVEN class NAME"), or nothing.
std::string class_of(const std::vector<std::string_view>& lines) {
  // The search ends with the header comment, so a similar line in the program text cannot be taken
  // for the class name.
  constexpr std::string_view kMark = "written as KALVEN class ";
  for (std::string_view line : lines) {
    if (line.starts_with(kMark)) return str(line.substr(kMark.size()));
    if (line.ends_with("*/")) break;
  }
  return {};
}

// Each heading stands once, in order: fscan() skips it before its numbers, or, where no number
// follows it, it is a comment.
void headings(Report& r, const Simulation& sim, std::string_view text) {
  static constexpr std::string_view kHeadings[] = {
      "SOMA COORDINATES AND DIAMETERS:", "NEURITE COORDINATES AND DIAMETERS:", "CONNECTIONS:"};
  // Pieces skipped on one line are joined with blanks, so a heading that arrives in several pieces
  // still compares as one string.
  std::vector<std::pair<int, std::string>> skipped;
  for (const Fault& piece : sim.skipped_text()) {
    if (!skipped.empty() && skipped.back().first == piece.line) {
      skipped.back().second += " " + piece.what;
    } else {
      skipped.emplace_back(piece.line, piece.what);
    }
  }
  std::size_t next = 0;
  // next advances only on a match, which enforces the order: a heading skipped too early or too
  // late is not matched when its turn comes and stays for the last loop to report.
  for (const std::string_view heading : kHeadings) {
    const bool read = next < skipped.size() && skipped[next].second == heading;
    if (read) ++next;
    const bool comment = text.find("/* " + str(heading) + " */") != std::string_view::npos;
    // Equal means either neither form was found or both were; exactly one is right.
    if (read == comment) {
      r.fault(0, "the heading " + str(heading) +
                     (read ? " both before numbers and as a comment" : " is missing"));
    }
  }
  for (; next < skipped.size(); ++next) {
    r.fault(skipped[next].first, "fscan() skips the text '" + skipped[next].second + "'");
  }
}

// A cell as a scope of the simulation holds it: its soma and neurite arrays in creation order.
struct Cell {
  std::string where;  // "", or "object 1 of NAME: " before a fault
  // The pointers borrow from the simulation, so a Cell must not outlive it. They also show later
  // changes: after position() the same Cell gives the moved points.
  const Scope* scope{};
  const Section* soma{};
  std::vector<std::pair<std::string, const std::vector<Section*>*>> arrays;
};

// Splits the soma from the neurite arrays and leaves out the foreign section that kalven() added
// itself. The order of array_order is kept, which points_of() needs to compare two cells index by
// index.
Cell cell_of(const Scope& scope, std::string where, const std::string& foreign) {
  Cell cell{std::move(where), &scope, nullptr, {}};
  for (const std::string& name : scope.array_order) {
    const auto& array = scope.arrays.at(name);
    if (name == "soma") {
      cell.soma = array.front();
    } else if (name != foreign) {
      cell.arrays.emplace_back(name, &array);
    }
  }
  return cell;
}

// Sums over the neurites; the soma is not in them. They must start at zero for each cell, as
// sections_of() adds to what it is given.
struct Totals {
  long nseg{};
  long points{};  // besides each section's start location
  double length{};
  long spines{};
};

void sections_of(Report& r, const Cell& cell, Totals& totals) {
  for (const auto& [name, array] : cell.arrays) {
    for (std::size_t k = 0; k < array->size(); ++k) {
      const Section& s = *(*array)[k];
      const std::string at = cell.where + s.name;
      if (s.points.size() < 2)
        r.fault(0, at + " has " + std::to_string(s.points.size()) + " points");
      if (!s.ra) r.fault(0, at + " has no Ra of its own");
      totals.nseg += s.nseg;
      // The size becomes a long before the subtraction, so a section without points gives -1
      // instead of wrapping round.
      totals.points += static_cast<long>(s.points.size()) - 1;
      for (std::size_t p = 0; p < s.points.size(); ++p) {
        const auto& q = s.points[p];
        if (q[3] == 0) r.fault(0, at + ": a diameter of 0");
        // The sign marks a spine point; its size is the absolute value.
        if (q[3] < 0) ++totals.spines;
        if (p > 0) {
          const auto& o = s.points[p - 1];
          // Only distances within a section count, so points (0,0,0) and (3,4,0) add 5, and a gap
          // between a section and its parent adds nothing.
          totals.length += std::hypot(q[0] - o[0], q[1] - o[1], q[2] - o[2]);
        }
      }
      const Section* parent = s.parent;
      // front() must not be called on an empty list; the zeros take its place, and the lack of
      // points has been reported above.
      const auto first = s.points.empty() ? std::array<double, 4>{} : s.points.front();
      auto same_place = [](const std::array<double, 4>& a, const std::array<double, 4>& b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
      };
      if (s.child_x != 0) r.fault(0, at + " attaches by its end " + std::to_string(s.child_x));
      // The first section of an array is the root of its neurite. It has no earlier section to
      // search for, so the parent tests below are passed over.
      if (k == 0) {
        if (parent != cell.soma || s.parent_x != 0.5) r.fault(0, at + " is not on the soma at 0.5");
        continue;
      }
      // The search covers sections 0 to k-1 only. A parent that is the section itself, a later
      // one, the soma or part of another array therefore counts as not found.
      const auto index = std::find(array->begin(), array->begin() + static_cast<long>(k), parent);
      if (parent == nullptr || index == array->begin() + static_cast<long>(k)) {
        r.fault(0, at + " attaches to no earlier section of " + name);
      } else if (s.parent_x == 1) {
        // The coordinates must be equal to the last bit; diameters may differ, because
        // same_place() ignores them.
        if (parent->points.empty() || !same_place(first, parent->points.back())) {
          r.fault(0, at + " does not start at the end of its parent");
        }
      } else if (s.parent_x == 0) {
        // Position 0 is allowed on section 0 alone, for sections that branch off at the very root
        // of the neurite.
        if (index != array->begin() || parent->points.empty() ||
            !same_place(first, parent->points.front())) {
          r.fault(0, at + " does not start at the start of section 0");
        }
      } else {
        r.fault(0, at + " at position " + std::to_string(s.parent_x));
      }
    }
  }
}

// all holds the cell's sections once each, somatic the soma, and each neurite section is in
// exactly one of axonal, basal and apical, once.
void section_lists(Report& r, const Cell& cell, bool wanted) {
  // The code below uses these places as numbers: 0 is all, 1 is somatic and 2 to 4 are the
  // regions. A change of order must be carried through there.
  static constexpr std::string_view kLists[] = {"all", "somatic", "axonal", "basal", "apical"};
  const auto& objects = cell.scope->objects;
  if (!wanted) {
    if (objects.contains("all")) r.fault(0, cell.where + "section lists in a legacy model");
    return;
  }
  // Counts instead of sets, so that a section appended twice to a list is noticed.
  std::map<const Section*, int> in[std::size(kLists)];
  for (std::size_t l = 0; l < std::size(kLists); ++l) {
    const auto o = objects.find(kLists[l]);
    if (o == objects.end() || o->second == nullptr ||
        o->second->kind != Object::Kind::section_list) {
      r.fault(0, cell.where + "no section list " + str(kLists[l]));
      return;
    }
    for (const Section* s : o->second->sections) ++in[l][s];
  }
  std::map<const Section*, int> all;
  if (cell.soma != nullptr) all[cell.soma] = 1;
  for (const auto& [name, array] : cell.arrays) {
    for (const Section* s : *array) {
      all[s] = 1;
      // Indexing adds a zero entry for a section a list lacks. That does no harm in the region
      // maps, where the last loop accepts the cell's own neurites, but in[0] and in[1] are
      // compared whole and must not be read this way.
      const int regions = in[2][s] + in[3][s] + in[4][s];
      if (regions != 1 || in[2][s] > 1 || in[3][s] > 1 || in[4][s] > 1) {
        r.fault(0, cell.where + s->name + " is in " + std::to_string(regions) +
                       " of the lists axonal, basal and apical");
      }
    }
  }
  // Comparing the maps tests members and counts at once: a section listed twice has 2 against 1, a
  // stranger has no partner.
  if (in[0] != all)
    r.fault(0, cell.where +
                   "the section list all does not hold its sections once each, and nothing else");
  const std::map<const Section*, int> soma{{cell.soma, 1}};
  if (in[1] != soma) r.fault(0, cell.where + "the section list somatic is not the soma");
  for (std::size_t l = 2; l < std::size(kLists); ++l) {
    for (const auto& [section, times] : in[l]) {
      if (!all.contains(section) || section == cell.soma) {
        r.fault(0, cell.where + "the section list " + str(kLists[l]) + " holds " + section->name);
      }
    }
  }
}

// The d_lambda rule: nseg from the sum over the pieces of each piece's length over the square
// root of the summed diameters at its ends; at most 32767, 1 for a section of no length.
long d_lambda_nseg(const Section& s, const KalvenChecks& o) {
  double length = 0;
  double lambda_sum = 0;
  for (std::size_t p = 1; p < s.points.size(); ++p) {
    const auto& a = s.points[p - 1];
    const auto& b = s.points[p];
    const double ds = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                (b[2] - a[2]) * (b[2] - a[2]));
    length += ds;
    // A piece of no length adds nothing and could be 0 / 0 if both diameters were 0. The absolute
    // values are needed because spine points have negative diameters.
    if (ds > 0) lambda_sum += ds / std::sqrt(std::fabs(a[3]) + std::fabs(b[3]));
  }
  if (length == 0) return 1;
  const double per_lambda =
      std::sqrt(2.0) * 1e-5 * std::sqrt(4 * std::numbers::pi * o.frequency * o.ra * o.cm);
  // The result is always odd. If the quotient is 2.3, then (2.3 + 0.9) / 2 = 1.6 rounds down to 1
  // and n is 3; a quotient of 1 gives 0.95, then 0, and n is 1.
  const double n = 2 * std::floor((lambda_sum * per_lambda / o.d_lambda + 0.9) / 2) + 1;
  // The limit is applied while n is still a double, since a value too large for long must not be
  // converted.
  return n > 32767 ? 32767 : static_cast<long>(n);
}

// "axonal L\nbasal L\napical L\n": the length of the sections in each list.
std::string region_lengths(const Cell& cell) {
  std::string text;
  for (const char* list : {"axonal", "basal", "apical"}) {
    double length = 0;
    // A missing list still gets its line, with length 0, so the text has three lines in every
    // case.
    const auto o = cell.scope->objects.find(list);
    if (o != cell.scope->objects.end() && o->second != nullptr) {
      for (const Section* s : o->second->sections) length += length_of(*s);
    }
    char line[64];
    std::snprintf(line, sizeof line, "%s %.9g\n", list, length);
    text += line;
  }
  return text;
}

void cell_checks(Report& r, const Cell& cell, const Header& header, const KalvenChecks& o,
                 bool lists, Totals& totals) {
  // Everything below follows the soma pointer, so nothing more can be checked without it.
  if (cell.soma == nullptr) {
    r.fault(0, cell.where + "no soma");
    return;
  }
  if (cell.soma->points.empty()) r.fault(0, cell.where + "a soma without points");
  if (!cell.soma->ra) r.fault(0, cell.where + "the soma has no Ra of its own");
  // Fills totals, which the segment, point and length comparisons below depend on; it has to come
  // first.
  sections_of(r, cell, totals);
  section_lists(r, cell, lists);
  const long soma_nseg = cell.soma->nseg;
  // Totals leave out the soma, so it is added here: 40 segments in neurites and 1 in the soma need
  // a header count of 41.
  if (totals.nseg + soma_nseg != header.segments) {
    r.fault(0, cell.where + "nseg adds up to " + std::to_string(totals.nseg + soma_nseg) +
                   " segments with the soma, the header counts " + std::to_string(header.segments));
  }
  if (o.cm_set) {
    bool every = cell.soma->cm == o.cm;
    for (const auto& [name, array] : cell.arrays) {
      for (const Section* s : *array) every = every && s->cm == o.cm;
    }
    if (!every) r.fault(0, cell.where + "not every section has its cm of " + std::to_string(o.cm));
  }
  // Zero, the default, turns the rule off and would otherwise be a divisor in d_lambda_nseg().
  if (o.d_lambda > 0) {
    std::vector<const Section*> all{cell.soma};
    for (const auto& [name, array] : cell.arrays)
      all.insert(all.end(), array->begin(), array->end());
    for (const Section* s : all) {
      const long want = d_lambda_nseg(*s, o);
      if (s->nseg != want) {
        r.fault(0, cell.where + s->name + " has nseg " + std::to_string(s->nseg) +
                       ", the d_lambda rule gives " + std::to_string(want));
      }
    }
  }
  // The first cell checked fills the text. For a class the second object finds it filled and
  // leaves it alone, and so does any call whose string was not empty to begin with.
  if (o.region_lengths != nullptr && o.region_lengths->empty()) {
    *o.region_lengths = region_lengths(cell);
  }
  const auto n = static_cast<long>(cell.arrays.size());
  if (o.neurites >= 0 && n != o.neurites) {
    r.fault(0, std::to_string(n) + " neurites, not " + std::to_string(o.neurites));
  }
  // A section that continues another repeats its parent's point as its start, so leaving out the
  // starts counts each point once, except the roots. A cell of 100 points in 3 neurites must give
  // 97.
  if (o.tree_points >= 0 && o.neurites >= 0 && totals.points != o.tree_points - o.neurites) {
    r.fault(0, "the sections hold " + std::to_string(totals.points) +
                   " points besides their start, the cell " +
                   std::to_string(o.tree_points - o.neurites) + " besides its roots");
  }
  if (o.exact_length && !near(totals.length, header.length, 1e-5)) {
    r.fault(0, "the sections are " + std::to_string(totals.length) + " um long, the header says " +
                   std::to_string(header.length));
  }
}

using Points = std::vector<std::vector<std::array<double, 4>>>;

Points points_of(const Cell& cell) {
  // Makes a copy, soma first, so a snapshot keeps the old coordinates when the cell moves. The
  // cell must have a soma.
  Points points{cell.soma->points};
  for (const auto& [name, array] : cell.arrays) {
    for (const Section* s : *array) points.push_back(s->points);
  }
  return points;
}

// True when every point is shifted by the given vector and its diameter, component 3, is
// unchanged. The tolerance is relative above 1 and absolute below: 2.5e-7 at 250, 1e-9 at 0.2.
bool moved_by(const Points& before, const Points& after, const std::array<double, 3>& by) {
  if (before.size() != after.size()) return false;
  for (std::size_t s = 0; s < before.size(); ++s) {
    if (before[s].size() != after[s].size()) return false;
    for (std::size_t p = 0; p < before[s].size(); ++p) {
      for (std::size_t c = 0; c < 4; ++c) {
        const double want = before[s][p][c] + (c < 3 ? by[c] : 0.0);
        if (std::fabs(after[s][p][c] - want) > 1e-9 * std::max(1.0, std::fabs(want))) return false;
      }
    }
  }
  return true;
}

double member_number(const Object& o, const char* name) {
  const auto n = o.scope.numbers.find(name);
  // NAN differs from every number, so a missing member fails the callers' != tests without a case
  // of its own.
  return n == o.scope.numbers.end() ? NAN : n->second;
}

// A null pointer is allowed and gives an object value that refers to nothing, which differs from
// the number 0.
Value object_value(ObjectPtr o) {
  Value v;
  v.is_object = true;
  v.object = std::move(o);
  return v;
}

Value number_value(double x) {
  Value v;
  v.number = x;
  return v;
}

// Two objects of the class, each a whole cell of its own; then what the methods promise.
void class_checks(Report& r, Simulation& sim, const std::string& name, const Header& header,
                  const KalvenChecks& o, const std::string& foreign) {
  const Template* t = sim.find_template(name);
  if (t == nullptr) {
    r.fault(0, "the header names the class " + name + ", which the file does not define");
    return;
  }
  // The one section expected is the foreign one that kalven() added before loading.
  if (sim.sections().size() != 1) r.fault(0, "loading the class file creates sections");
  const auto data = sim.top().objects.find(name + "_data");
  if (data == sim.top().objects.end() || data->second == nullptr ||
      data->second->kind != Object::Kind::vector) {
    r.fault(0, "no Vector " + name + "_data holds the data");
  }
  // Earlier faults were already passed on by kalven(), so only those that the two instantiations
  // add are copied.
  const std::size_t before = sim.faults().size();
  const ObjectPtr a = sim.instantiate(name);
  const ObjectPtr b = sim.instantiate(name);
  for (std::size_t i = before; i < sim.faults().size(); ++i) {
    r.fault(sim.faults()[i].line, sim.faults()[i].what);
  }
  if (a == nullptr || b == nullptr) return;
  const Cell ca = cell_of(a->scope, "object 1 of " + name + ": ", foreign);
  const Cell cb = cell_of(b->scope, "object 2 of " + name + ": ", foreign);
  Totals ta, tb;
  cell_checks(r, ca, header, o, true, ta);
  cell_checks(r, cb, header, o, true, tb);
  // cell_checks() has reported the missing soma; points_of() below could not do without it.
  if (ca.soma == nullptr || cb.soma == nullptr) return;
  std::vector<std::string> publics{"soma",   "all",      "somatic",       "axonal", "basal",
                                   "apical", "nspine",   "synlist",       "x",      "y",
                                   "z",      "position", "connect2target"};
  for (const auto& [array, sections] : ca.arrays) publics.push_back(array);
  for (const std::string& p : publics) {
    if (!sim.is_public(*t, p)) r.fault(0, "the class does not make " + p + " public");
  }
  if (member_number(*a, "nspine") != static_cast<double>(ta.spines)) {
    r.fault(0, "nspine is not the " + std::to_string(ta.spines) + " spine points");
  }
  const auto synlist = a->scope.objects.find("synlist");
  if (synlist == a->scope.objects.end() || synlist->second == nullptr ||
      synlist->second->kind != Object::Kind::list || !synlist->second->items.empty()) {
    r.fault(0, "synlist is not an empty List");
  }
  // Both snapshots are taken before any method is called. pb serves twice: here against pa, and
  // later to show that moving the first object left the second in place.
  const Points pa = points_of(ca);
  const Points pb = points_of(cb);
  if (pa != pb) r.fault(0, "two objects of the class differ");
  const std::array<double, 3> at{10, -20, 30};
  // The second call must change nothing. A method that added its arguments on every call would end
  // up at (20, -40, 60) and fail moved_by().
  for (int twice = 0; twice < 2; ++twice) {
    if (!sim.call_method(a, "position",
                         {number_value(at[0]), number_value(at[1]), number_value(at[2])})) {
      r.fault(0, sim.faults().back().what);
      return;
    }
  }
  if (!moved_by(pa, points_of(ca), at)) {
    r.fault(0, "position(10, -20, 30), called twice, does not move the cell by (10, -20, 30)");
  }
  if (member_number(*a, "x") != at[0] || member_number(*a, "y") != at[1] ||
      member_number(*a, "z") != at[2]) {
    r.fault(0, "position() leaves x, y, z elsewhere");
  }
  if (points_of(cb) != pb) r.fault(0, "position() of one object moves another");
  const auto target = std::make_shared<Object>();
  // The first round passes a null target and no second argument, the second a real target and a
  // null object to be overwritten.
  for (const bool store : {false, true}) {
    std::vector<Value> args(store ? 2 : 1);
    args[0] = object_value(store ? target : nullptr);
    if (store) args[1] = object_value(nullptr);
    const std::optional<Value> nc = sim.call_method(a, "connect2target", args);
    if (!nc) {
      r.fault(0, sim.faults().back().what);
      return;
    }
    const ObjectPtr n = nc->object;
    if (n == nullptr || n->kind != Object::Kind::netcon || n->source != ca.soma ||
        n->source_x != 0.5 || n->threshold != 10 || n->target != (store ? target : nullptr)) {
      r.fault(0, "connect2target() returns no NetCon from soma.v(0.5) with threshold 10");
    } else if (store && sim.last_slots().at(1) != n) {
      r.fault(0, "connect2target() does not store the NetCon in its second argument");
    }
  }
}

void kalven(Report& r, std::string_view text, const KalvenChecks& o) {
  stop_bytes(r, text);
  const std::vector<std::string_view> lines = split_lines(text);
  const Header header = read_header(r, lines);
  const std::string name = class_of(lines);
  Simulation sim;
  const std::string foreign = "another_cells_soma";
  // Added before the load, so that model code reaching beyond its own sections has something to
  // hit. The same name goes to cell_of(), which keeps this section out of the cell.
  const Section& other = sim.add_foreign_section(foreign);
  const bool loaded = sim.load(text);
  // Faults are copied before the result is tested, because a load that succeeds may have recorded
  // some as well.
  for (const Fault& f : sim.faults()) r.fault(f.line, f.what);
  if (!loaded) return;  // the rest is what the simulator never reaches
  headings(r, sim, text);
  if (name.empty()) {
    Totals totals;
    cell_checks(r, cell_of(sim.top(), "", foreign), header, o, header.typed, totals);
  } else {
    class_checks(r, sim, name, header, o, foreign);
  }
  // These are the values an untouched section has; any statement that reached it during the load
  // or a method call shows here.
  if (other.ra || other.cm || other.parent != nullptr || !other.points.empty() || other.nseg != 1) {
    r.fault(0, "the model changes a section of another cell");
  }
  for (const auto& [list, object] : sim.top().objects) {
    if (object == nullptr || object->kind != Object::Kind::section_list) continue;
    if (std::find(object->sections.begin(), object->sections.end(), &other) !=
        object->sections.end()) {
      r.fault(0, "the section list " + list + " holds a section of another cell");
    }
  }
}

}  // namespace

std::vector<std::string> check_kalven(std::string_view text, const KalvenChecks& checks) {
  Report r;
  kalven(r, text, checks);
  return r.faults;
}

}  // namespace model_check
