#include "output/lorma_writer.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "output/header.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

// Size bounds of one procedure of the model file.
constexpr int kFcbsCallsPerProcedure = 997;
constexpr int kStatementsPerProcedure = 998;

void write_rule(std::FILE* out) {
  std::fprintf(out, "\n\n/*%.*s*/\n", static_cast<int>(kDashRule.size()), kDashRule.data());
}

// "<array><suffix>[<index>] = <value>"
void write_assignment(std::FILE* out, const char* array, const char* suffix, int index,
                      double value) {
  std::fprintf(out, "    %s%s[%d] = %g\n", array, suffix, index, value);
}

void write_loop_head(std::FILE* out, int first, int last) {
  std::fprintf(out, "    for (i=%d; i<=%d; i=i+1)\t{", first, last);
}

// Each writes one table entry and returns the number of statements it took.
int write_fcbs_call(std::FILE* out, const char*, const FcbsArg& arg) {
  std::fprintf(out, "    fcbs(%d, %d, %d)\n", arg.first, arg.last, arg.root);
  return 1;
}

int write_dx_entry(std::FILE* out, const char* suffix, const DxInterval& e) {
  if (e.first == e.last) {
    write_assignment(out, "dx", suffix, e.first, e.dx);
    return 1;
  }
  if (e.last == e.first + 1) {
    write_assignment(out, "dx", suffix, e.first, e.dx);
    write_assignment(out, "dx", suffix, e.last, e.dx);
    return 2;
  }
  write_loop_head(out, e.first, e.last);
  std::fprintf(out, " dx%s[i] = %g }\n", suffix, e.dx);
  return 1;
}

int write_diam_entry(std::FILE* out, const char* suffix, const DiamInterval& e) {
  switch (shape_of(e)) {
    case DiamRunShape::single:
      write_assignment(out, "diam", suffix, e.first, diameter_at(e, e.first));
      return 1;
    case DiamRunShape::pair:
      write_assignment(out, "diam", suffix, e.first, diameter_at(e, e.first));
      write_assignment(out, "diam", suffix, e.last, diameter_at(e, e.last));
      return 2;
    case DiamRunShape::constant:
      write_loop_head(out, e.first, e.last);
      std::fprintf(out, " diam%s[i] = %g }\n", suffix, e.first_diam);
      return 1;
    case DiamRunShape::linear:
      break;
  }
  const double slope = diam_slope(e);
  write_loop_head(out, e.first, e.last);
  std::fprintf(out, " diam%s[i] = %g %c %g*(i-%d) }\n", suffix, e.first_diam, slope < 0 ? '-' : '+',
               std::fabs(slope), e.first);
  return 1;
}

// How one table is cut into procedures init_<name>_0, _1, ...
struct ProcedureKind {
  const char* name;
  const char* opening;    // after the name, up to the first statement
  const char* soma_call;  // a fixed first statement of procedure 0
  int statement_limit;    // a new entry starts only below this many statements
};

constexpr ProcedureKind kTopology{"topology", "() {\n\n", "    fcbs(0)\n", kFcbsCallsPerProcedure};
constexpr ProcedureKind kDx{"dx", "() { local i\n\n", "", kStatementsPerProcedure};
constexpr ProcedureKind kDiam{"diam", "() { local i\n\n", "", kStatementsPerProcedure};

// Writes at least one procedure, more while entries are left; returns their number.
template <class Entry, class WriteEntry>
int write_procedures(std::FILE* out, const ProcedureKind& kind, const char* suffix,
                     const std::vector<Entry>& table, WriteEntry write_entry) {
  std::size_t next = 0;
  int number = 0;
  do {
    write_rule(out);
    std::fprintf(out, "proc init_%s_%d%s", kind.name, number, kind.opening);
    if (number == 0) std::fputs(kind.soma_call, out);
    for (int statements = 0; next < table.size() && statements < kind.statement_limit; ++next) {
      statements += write_entry(out, suffix, table[next]);
    }
    std::fputs("}\n", out);
    ++number;
  } while (next < table.size());
  return number;
}

void write_calls(std::FILE* out, const ProcedureKind& kind, int count) {
  for (int number = 0; number < count; ++number) {
    std::fprintf(out, "    init_%s_%d()\n\n", kind.name, number);
  }
}

void write_soma(std::FILE* out, const char* s, const Morphology& m, double ra) {
  std::fputs("\t\t\t\t\t/* cylindrical soma geometry */\n", out);
  std::fprintf(out, "    diam%s[0] = %g\n", s, m.soma_diam);
  std::fprintf(out, "    dx%s[0]   = %g\n", s, m.soma_length);
  std::fprintf(out, "    ra%s      = %g\n", s, ra);
  std::fputs("    farea(3)\n", out);
  std::fprintf(out, "    area%s[0] = PI*diam%s[0]*dx%s[0]\n", s, s, s);
  std::fputs("    fcbs()\n\n", out);
  std::fputs("}\n\n", out);
}

}  // namespace

int write_lorma(std::FILE* out, const Morphology& m, const Model& model, const Options& options) {
  const LormaLists& lists = model.lorma;
  const char* suffix = options.output_syntax == OutputSyntax::multi ? "[type]" : "";
  write_header_comment(out, m, model, options);
  const int n_topology = write_procedures(out, kTopology, suffix, lists.fcbs_args, write_fcbs_call);
  const int n_dx = write_procedures(out, kDx, suffix, lists.dx_intervals, write_dx_entry);
  const int n_diam = write_procedures(out, kDiam, suffix, lists.diam_intervals, write_diam_entry);
  write_rule(out);
  std::fputs("proc geometry() {\n\n", out);
  write_calls(out, kTopology, n_topology);
  write_calls(out, kDx, n_dx);
  write_calls(out, kDiam, n_diam);
  write_soma(out, suffix, m, options.ra);
  return stream_status(out);
}

}  // namespace arborix
