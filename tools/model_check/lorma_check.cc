/*
 * Reads a LORMA model line by line and reports where it departs from the expected layout. lorma()
 * works as a small state machine: outside a procedure it looks for procedure heads and for the
 * calls in geometry(), inside one it passes the statements to Coverage and sums the dx values.
 * Procedure sizes, calls, coverage and length are compared with each other and with the header
 * after the last line, when the collecting is done. check_lorma() removes the MULTI marker
 * beforehand, so one reader serves both forms.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/check_text.h"
#include "model_check/model_check.h"

namespace model_check {
namespace {

// LORMA

enum Kind { kTopology, kDx, kDiam, kKinds };
// Indexed by Kind. The same words form the procedure names (init_dx_0) and, for dx and diam, the
// array names in statements (dx[5]).
constexpr const char* kKindNames[kKinds] = {"topology", "dx", "diam"};

// Counts for every kind how often each index is named. Index 0 never enters, because add() refuses
// a range that starts below 1.
class Coverage {
 public:
  void add(Report& r, int kind, long first, long last, int line) {
    // The upper bound also limits the memory a wild number could claim below. A refused range
    // leaves no counts behind.
    if (first < 1 || last < first || last > 100000000) {
      r.fault(line, std::string(kKindNames[kind]) + " range " + std::to_string(first) + "-" +
                        std::to_string(last));
      return;
    }
    auto& c = counts_[kind];
    // Each kind's table grows on its own, so the three may differ in length; first_gap() allows
    // for that.
    if (static_cast<std::size_t>(last) >= c.size()) c.resize(static_cast<std::size_t>(last) + 1);
    for (long k = first; k <= last; ++k) ++c[static_cast<std::size_t>(k)];
    // Shared by the kinds, so that one that stops short of the others shows as a gap.
    top_ = std::max(top_, last);
  }
  long top() const { return top_; }
  // The first index not covered exactly once by every kind, or 0.
  long first_gap() const {
    // With fcbs over 1-3 but dx over 1-2, top_ is 3 and the dx table ends at index 2, so the
    // result is 3.
    for (long k = 1; k <= top_; ++k) {
      for (const auto& c : counts_) {
        const auto at = static_cast<std::size_t>(k);
        if (at >= c.size() || c[at] != 1) return k;
      }
    }
    return 0;
  }

 private:
  std::vector<int> counts_[kKinds];
  long top_{};
};

struct Procedures {
  // The number of entries for a kind is the count of its finished procedures, and so the number
  // its next procedure must carry.
  std::vector<int> sizes[kKinds];  // table entries (topology) or statements, by number
  std::vector<std::string> called;
};

bool positive(Report& r, double v, int line) {
  // Zero fails, and so does NaN, since no comparison with NaN is true.
  if (v > 0) return true;
  r.fault(line, "a value of " + std::to_string(v));
  return false;
}

// "    for (i=first; i<=last; i=i+1)\t{ " and the array name with "[i] = ".
bool loop_head(Cursor& c, const char* array, long& first, long& last) {
  return c.literal("    for (i=") && c.integer(first) && c.literal("; i<=") && c.integer(last) &&
         c.literal("; i=i+1)\t{ ") && c.literal(array) && c.literal("[i] = ");
}

// One dx or diam statement; returns the number of statements it is (1), or 0 when malformed.
int read_interval(Report& r, int kind, std::string_view line, int number, Coverage& coverage,
                  double& dx_sum) {
  // Tries a single index, then a loop with one value, then for diam a loop with a slope. A loop is
  // counted before its tail is read, so a bad tail draws a statement fault without a gap on top.
  const char* array = kKindNames[kind];
  Cursor c{line};
  long first = 0;
  long last = 0;
  double v = 0;
  if (c.literal("    ") && c.literal(array) && c.literal("[") && c.integer(first) &&
      c.literal("] = ") && c.number(v) && c.done()) {
    coverage.add(r, kind, first, first, number);
    positive(r, v, number);
    if (kind == kDx) dx_sum += v;
    return 1;
  }
  // The failed attempt may have used up part of the line, so reading starts over.
  c = Cursor{line};
  if (!loop_head(c, array, first, last) || !c.number(v)) return 0;
  coverage.add(r, kind, first, last, number);
  positive(r, v, number);
  if (c.literal(" }") && c.done()) {
    // A loop from 5 to 8 with value 2.5 adds 2.5 * 4 = 10.
    if (kind == kDx) dx_sum += v * static_cast<double>(last - first + 1);
    return 1;
  }
  char sign = 0;
  double slope = 0;
  long at = 0;
  if (kind != kDiam) return 0;
  if (c.literal(" + ")) {
    sign = '+';
  } else if (c.literal(" - ")) {
    sign = '-';
  } else {
    return 0;
  }
  const std::size_t star = c.rest.find('*');
  if (star == std::string_view::npos || !to_number(c.rest.substr(0, star), slope)) return 0;
  c.rest.remove_prefix(star);
  // The offset must be the loop's own first index, which makes v the diameter there.
  if (!c.literal("*(i-") || !c.integer(at) || !c.literal(") }") || !c.done() || at != first) {
    return 0;
  }
  // A falling diameter is smallest at the last index: 3 - 0.5*(i-10) up to i = 14 ends at 3 - 0.5
  // * 4 = 1.
  if (positive(r, slope, number) && sign == '-') {
    positive(r, v - slope * static_cast<double>(last - first), number);
  }
  return 1;
}

void lorma(Report& r, const std::vector<std::string_view>& lines) {
  const Header header = read_header(r, lines);
  Procedures procs;
  Coverage coverage;
  double dx_sum = 0;
  int kind = -1;  // the procedure being read
  int size = 0;
  bool in_geometry = false;
  bool soma_called = false;
  // The header comment holds the input's description, which may hold any text.
  std::size_t body = 0;
  while (body < lines.size() && !lines[body].ends_with("*/")) ++body;
  for (std::size_t i = body + 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int number = static_cast<int>(i + 1);
    if (kind < 0) {
      Cursor c{line};
      long n = 0;
      if (c.literal("proc init_")) {
        for (int k = 0; k < kKinds; ++k) {
          Cursor d = c;
          if (d.literal(kKindNames[k]) && d.literal("_") && d.integer(n) &&
              d.literal(k == kTopology ? "() {" : "() { local i") && d.done()) {
            kind = k;
          }
        }
        if (kind < 0) r.fault(number, "procedure " + str(line));
        // After init_dx_0 and init_dx_1 two sizes are stored, so the number due is 2.
        if (kind >= 0 && n != static_cast<long>(procs.sizes[kind].size())) {
          r.fault(number, "procedure number " + std::to_string(n));
        }
        for (int later = kind + 1; kind >= 0 && later < kKinds; ++later) {
          if (!procs.sizes[later].empty()) r.fault(number, "procedures out of order");
        }
        size = 0;
      } else if (line == "proc geometry() {") {
        in_geometry = true;
      } else if (in_geometry && line.starts_with("    init_")) {
        // Dropping the indentation leaves "init_dx_0()", the form of the expected list below.
        procs.called.push_back(str(line.substr(4)));
      }
      continue;
    }
    if (line.empty()) continue;
    if (line == "}") {
      procs.sizes[kind].push_back(size);
      kind = -1;
      continue;
    }
    if (kind == kTopology) {
      Cursor c{line};
      long first = 0, last = 0, root = 0;
      const bool soma_call = line == "    fcbs(0)";
      // The right side holds just for the first statement of the first topology procedure.
      // Comparing for inequality catches both fcbs(0) elsewhere and another statement in its
      // place. The soma call does not count towards size.
      if (soma_call != (procs.sizes[kTopology].empty() && size == 0 && !soma_called)) {
        r.fault(number, "the soma call fcbs(0) belongs at the start of init_topology_0");
      }
      if (soma_call) {
        soma_called = true;
      } else if (c.literal("    fcbs(") && c.integer(first) && c.literal(", ") && c.integer(last) &&
                 c.literal(", ") && c.integer(root) && c.literal(")") && c.done()) {
        coverage.add(r, kTopology, first, last, number);
        if (root < 0 || root >= first) r.fault(number, "fcbs attached to " + std::to_string(root));
        ++size;
      } else {
        r.fault(number, "topology statement " + str(line));
      }
      continue;
    }
    const int statements = read_interval(r, kind, line, number, coverage, dx_sum);
    if (statements == 0) r.fault(number, std::string(kKindNames[kind]) + " statement " + str(line));
    size += statements;
  }
  if (kind >= 0) r.fault(static_cast<int>(lines.size()), "an unfinished procedure");

  std::vector<std::string> expected;
  for (int k = 0; k < kKinds; ++k) {
    const auto& sizes = procs.sizes[k];
    if (sizes.empty()) r.fault(0, std::string("no ") + kKindNames[k] + " procedure");
    for (std::size_t n = 0; n < sizes.size(); ++n) {
      expected.push_back("init_" + std::string(kKindNames[k]) + "_" + std::to_string(n) + "()");
      const bool last = n + 1 == sizes.size();
      // Topology sizes of 997, 997, 40 fit, while 997, 500, 40 do not; dx and diam procedures
      // before the last may hold 998 or 999.
      const bool fits = k == kTopology ? (sizes[n] == 997 || (last && sizes[n] < 997))
                                       : (sizes[n] <= 999 && (last || sizes[n] >= 998));
      if (!fits) {
        r.fault(0, "init_" + std::string(kKindNames[k]) + "_" + std::to_string(n) + " holds " +
                       std::to_string(sizes[n]));
      }
    }
  }
  if (procs.called != expected)
    r.fault(0, "geometry() does not call each procedure once, in order");
  if (const long gap = coverage.first_gap(); gap != 0) {
    r.fault(0, "index " + std::to_string(gap) + " is not covered once by fcbs, dx and diam");
  }
  // Index 0, the soma, is counted by the header but not covered, so a top of 41 means 42 segments.
  if (coverage.top() + 1 != header.segments) {
    r.fault(0, "the statements cover " + std::to_string(coverage.top() + 1) +
                   " segments, the header counts " + std::to_string(header.segments));
  }
  if (!near(dx_sum, header.length, 1e-5)) {
    r.fault(0, "the dx values add up to " + std::to_string(dx_sum) + " um, the header says " +
                   std::to_string(header.length));
  }
}

}  // namespace

std::vector<std::string> check_lorma(std::string_view text) {
  std::string plain(text);
  // The search resumes where the marker stood, as the text has moved up. The marker holds no line
  // break, so line numbers still match the file.
  for (std::size_t at = plain.find("[type]"); at != std::string::npos;
       at = plain.find("[type]", at)) {
    plain.erase(at, 6);
  }
  Report r;
  stop_bytes(r, text);
  // The lines are views into plain, which must stay unchanged until lorma() returns.
  lorma(r, split_lines(plain));
  return r.faults;
}

}  // namespace model_check
