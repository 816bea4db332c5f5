/*
 * Turns a model into a LORMA or MULTI program text: numbered init procedures for topology, dx and
 * diam, then one geometry procedure that calls them and sets the soma. append_procedures cuts each
 * table into procedures of bounded size and returns how many it made; append_calls needs those
 * counts, so the tables are written before geometry. The text of all steps gathers in the string
 * of one TextBuffer, which is flushed as it fills.
 */
#include "output/lorma_writer.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/header.h"
#include "util/format.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

// Size bounds of one procedure of the model file.
constexpr int kFcbsCallsPerProcedure = 997;
// One more than the fcbs limit: 997 calls and the fixed fcbs(0) of procedure 0 make 998 statements
// as well.
constexpr int kStatementsPerProcedure = 998;

void append_rule(std::string& text) {
  text += "\n\n/*";
  text += kDashRule;
  text += "*/\n";
}

// "    <array><suffix>[<index>] = <value>\n"
void append_assignment(std::string& text, std::string_view array, std::string_view suffix,
                       int index, double value) {
  append_parts(text, "    ", array, suffix, '[', index, "] = ", value, '\n');
}

void append_loop_head(std::string& text, int first, int last) {
  append_parts(text, "    for (i=", first, "; i<=", last, "; i=i+1)\t{");
}

// " <array><suffix>[i] = <value>"
void append_loop_body(std::string& text, std::string_view array, std::string_view suffix,
                      double value) {
  append_parts(text, ' ', array, suffix, "[i] = ", value);
}

// Each appends one table entry and returns the number of statements it took.
int append_fcbs_call(std::string& text, std::string_view, const FcbsArg& arg) {
  append_parts(text, "    fcbs(", arg.first, ", ", arg.last, ", ", arg.root, ")\n");
  return 1;
}

// An interval 4..4 becomes one assignment, 4..5 two, and 4..9 a loop. The loop counts as one
// statement however many indices it covers.
int append_dx_entry(std::string& text, std::string_view suffix, const DxInterval& e) {
  if (e.first == e.last) {
    append_assignment(text, "dx", suffix, e.first, e.dx);
    return 1;
  }
  if (e.last == e.first + 1) {
    append_assignment(text, "dx", suffix, e.first, e.dx);
    append_assignment(text, "dx", suffix, e.last, e.dx);
    return 2;
  }
  append_loop_head(text, e.first, e.last);
  append_loop_body(text, "dx", suffix, e.dx);
  text += " }\n";
  return 1;
}

// Both ends of a pair are evaluated with diameter_at, while the loop shapes start from first_diam.
// The linear shape leaves the switch and is written below it.
int append_diam_entry(std::string& text, std::string_view suffix, const DiamInterval& e) {
  switch (shape_of(e)) {
    case DiamRunShape::single:
      append_assignment(text, "diam", suffix, e.first, diameter_at(e, e.first));
      return 1;
    case DiamRunShape::pair:
      append_assignment(text, "diam", suffix, e.first, diameter_at(e, e.first));
      append_assignment(text, "diam", suffix, e.last, diameter_at(e, e.last));
      return 2;
    case DiamRunShape::constant:
      append_loop_head(text, e.first, e.last);
      append_loop_body(text, "diam", suffix, e.first_diam);
      text += " }\n";
      return 1;
    case DiamRunShape::linear:
      break;
  }
  // The sign goes into the operator and the size into the factor, so the text never holds "+ -".
  // With first 3, first_diam 2 and slope -0.5 the body reads diam[i] = 2 - 0.5*(i-3), which gives
  // first_diam at i = 3.
  const double slope = diam_slope(e);
  append_loop_head(text, e.first, e.last);
  append_loop_body(text, "diam", suffix, e.first_diam);
  append_parts(text, slope < 0 ? " - " : " + ", std::fabs(slope), "*(i-", e.first, ") }\n");
  return 1;
}

// How one table is cut into procedures init_<name>_0, _1, ...
struct ProcedureKind {
  std::string_view name;
  std::string_view opening;    // after the name, up to the first statement
  std::string_view soma_call;  // a fixed first statement of procedure 0
  int statement_limit;         // a new entry starts only below this many statements
};

// No local i here, because the topology entries are plain calls; the dx and diam procedures may
// hold loops over i and must declare it.
constexpr ProcedureKind kTopology{"topology", "() {\n\n", "    fcbs(0)\n", kFcbsCallsPerProcedure};
constexpr ProcedureKind kDx{"dx", "() { local i\n\n", "", kStatementsPerProcedure};
constexpr ProcedureKind kDiam{"diam", "() { local i\n\n", "", kStatementsPerProcedure};

// Appends at least one procedure, more while entries are left; returns their number.
template <class Entry, class AppendEntry>
int append_procedures(TextBuffer& buffer, const ProcedureKind& kind, std::string_view suffix,
                      const std::vector<Entry>& table, AppendEntry append_entry) {
  std::string& text = buffer.text();
  std::size_t next = 0;
  int number = 0;
  // The body runs once even for an empty table, so init_topology_0 with its fcbs(0) exists in
  // every file and geometry has a procedure to call.
  do {
    append_rule(text);
    append_parts(text, "proc init_", kind.name, '_', number, kind.opening);
    if (number == 0) text += kind.soma_call;
    // The limit is tested before an entry, not after it: a dx pair begun at 997 statements ends
    // the procedure at 999. The soma call is not counted. 2000 fcbs entries give procedures of
    // 997, 997 and 6 calls.
    for (int statements = 0; next < table.size() && statements < kind.statement_limit; ++next) {
      statements += append_entry(text, suffix, table[next]);
      buffer.flush_if_full();
    }
    text += "}\n";
    ++number;
  } while (next < table.size());
  return number;
}

// The count must be the one append_procedures returned for the same kind, since the numbers 0 to
// count - 1 are the names it gave.
void append_calls(std::string& text, const ProcedureKind& kind, int count) {
  for (int number = 0; number < count; ++number) {
    append_parts(text, "    init_", kind.name, '_', number, "()\n\n");
  }
}

// "    <name><suffix><after> = <value>\n"
void append_soma_value(std::string& text, std::string_view name, std::string_view suffix,
                       std::string_view after, double value) {
  append_parts(text, "    ", name, suffix, after, " = ", value, '\n');
}

// Ends the geometry procedure that write_procedures opened, so it must come after the last
// append_calls. The area is written as a formula over diam and dx, which therefore need their
// values earlier in the text.
void append_soma(std::string& text, std::string_view s, const Morphology& m, double ra) {
  text += "\t\t\t\t\t/* cylindrical soma geometry */\n";
  append_soma_value(text, "diam", s, "[0]", m.soma_diam);
  append_soma_value(text, "dx", s, "[0]  ", m.soma_length);
  append_soma_value(text, "ra", s, "     ", ra);
  text += "    farea(3)\n";
  append_parts(text, "    area", s, "[0] = PI*diam", s, "[0]*dx", s, "[0]\n");
  text += "    fcbs()\n\n";
  text += "}\n\n";
}

// Everything after the header comment, handed to the stream in large pieces.
void write_procedures(std::FILE* out, const Morphology& m, const LormaLists& lists,
                      std::string_view suffix, double ra) {
  // Nothing flushes after the last append: the remaining text goes out when the buffer is
  // destroyed on return, before write_lorma asks for the stream's status.
  TextBuffer buffer(out);
  const int n_topology =
      append_procedures(buffer, kTopology, suffix, lists.fcbs_args, append_fcbs_call);
  const int n_dx = append_procedures(buffer, kDx, suffix, lists.dx_intervals, append_dx_entry);
  const int n_diam =
      append_procedures(buffer, kDiam, suffix, lists.diam_intervals, append_diam_entry);
  std::string& text = buffer.text();
  append_rule(text);
  text += "proc geometry() {\n\n";
  append_calls(text, kTopology, n_topology);
  append_calls(text, kDx, n_dx);
  append_calls(text, kDiam, n_diam);
  append_soma(text, suffix, m, ra);
}

}  // namespace

int write_lorma(std::FILE* out, const Morphology& m, const Model& model, const Options& options) {
  // The suffix stands between array name and index, so a multi file has dx[type][4] where the
  // plain one has dx[4].
  const std::string_view suffix = options.output_syntax == OutputSyntax::multi ? "[type]" : "";
  write_header_comment(out, m, model, options);
  write_procedures(out, m, model.lorma, suffix, options.ra);
  return stream_status(out);
}

}  // namespace arborix
