/*
 * Writes the plain form, in which loading the file builds one cell straight from the numbers
 * behind the code, or hands over to the class writer when a template name is set. The sections are
 * created first; the geometry procedure then reads with fscan from the text after its own call, so
 * the data blocks come directly behind that call. Each fscan takes the next number, so the
 * generated loops must run in the order in which kalven::write_data_blocks writes. After the data
 * come a replacement for the geometry procedure and, for typed input, the section lists.
 */
#include "output/kalven_writer.h"

#include <string>
#include <string_view>

#include "output/header.h"
#include "output/kalven_class_writer.h"
#include "output/kalven_names.h"
#include "output/kalven_parts.h"
#include "util/format.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

using kalven::Array;

// The model's own sections get their parameters one by one: forall would reach every other
// cell of the simulation too.
void write_create(std::FILE* out, const std::vector<Array>& arrays, const Options& options) {
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "\t\t\t\t\t/* create sections */\n";
  // The create statements come first, as the parameter lines below name sections that must exist
  // by then.
  kalven::append_create(text, arrays);
  kalven::append_section_parameters(text, "", "soma", options);
  for (const Array& a : arrays) {
    kalven::append_section_parameters(text, "", kalven::each_section(a), options);
    buffer.flush_if_full();
  }
}

// Must precede the geometry procedure's call, whose loops pass every point through chkspine. Here
// nspine is counted while the file loads, so this form ignores the count that write_data_blocks
// returns.
void write_chkspine(std::FILE* out) {
  kalven::put_rule(out, "\n\n/*", "*/\n");
  put(out,
      "nspine=0\nsetSpineArea(0)\nproc chkspine() {\n    if($4 < 0) { nspine = nspine + 1 }\n"
      "    pt3dadd($1,$2,$3,$4)\n}\n");
}

// Joins the 0 end of each array's first section to the middle of the soma. It reads no data, so it
// can stand before the geometry loops without shifting them.
void append_soma_connects(std::string& text, std::span<const Array> arrays) {
  text += "\t\t\t\t\t/* connect primary neurites */\n";
  for (const Array& a : arrays) {
    text += "    soma connect ";
    text += a.name();
    text += "[0] (0), 0.5\n";
  }
}

// The geometry loops pass 0 and the topology loops 1, because section 0 is already joined to the
// soma. For 3 sections that gives 0,2 and 1,2; for one section the topology loop is 1,0 and reads
// nothing.
void append_loop_head(std::string& text, int first, const Array& a) {
  append_parts(text, "    for i = ", first, ',', a.count() - 1, " {\n");
}

// The bound of the inner loop is itself a read: it takes the point count that stands between a
// section's nseg and its points.
void append_geometry_loops(std::string& text, std::span<const Array> arrays) {
  text += "\n\n\t\t\t\t\t/* neurite geometry*/\n";
  for (const Array& a : arrays) {
    append_loop_head(text, 0, a);
    text += "        ";
    text += a.name();
    text +=
        "[i] {\n"
        "            nseg = fscan()\n            pt3dclear()\n"
        "            for j = 1, fscan() {\n"
        "                chkspine(fscan(),fscan(),fscan(),fscan())\n"
        "            }\n        }\n    }\n\n";
  }
}

// Each pass reads two numbers, the parent's index and then the position on it, in the order of a
// connection line in the data.
void append_topology_loops(std::string& text, std::span<const Array> arrays) {
  text += "\t\t\t\t\t/* branching topology*/\n";
  for (const Array& a : arrays) {
    append_loop_head(text, 1, a);
    append_parts(text, "        ", a.name(), "[fscan()] connect ", a.name(),
                 "[i] (0), fscan()\n    }\n\n");
  }
}

// The soma's nseg is written into the code, since the soma block holds only a count and points.
void append_soma_geometry(std::string& text, int nseg) {
  text += "\t\t\t\t\t\t/* soma geometry */\n    soma {\n        nseg = ";
  append_int(text, nseg);
  text +=
      "\n        pt3dclear()\n"
      "        for j = 1, fscan() {\n"
      "            chkspine(fscan(),fscan(),fscan(),fscan())\n"
      "        }\n    }\n\n";
}

void append_part_call(std::string& text, std::string_view kind, std::size_t number) {
  append_parts(text, "    ", kind, '_', number, "()\n");
}

// The procedure reads the data blocks in this order: soma points, each section's nseg
// and points, each section's parent and position. A cell of many neurites has it in parts,
// called in that order.
void write_geometry_procedure(std::FILE* out, const std::vector<Array>& arrays, int soma_nseg) {
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  const auto parts = kalven::parts_of(arrays);
  // One procedure is enough for up to 100 neurites, and for none, where only the soma is read.
  if (parts.size() <= 1) {
    text += "\n\n/*";
    text += kDashRule;
    text += "*/\nproc geometry() { local i, j\n\n";
    append_soma_geometry(text, soma_nseg);
    append_soma_connects(text, arrays);
    append_geometry_loops(text, arrays);
    text += "\n\n";
    append_topology_loops(text, arrays);
    // The text ends with the call, so that the first fscan meets the data blocks, which the caller
    // writes next.
    text += "}\n\ngeometry()\n\n\n";
    return;
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    append_parts(text, "\n\n/*", kDashRule, "*/\nproc ", kalven::kGeometryPart, '_', p,
                 "() { local i, j\n\n");
    append_soma_connects(text, parts[p]);
    append_geometry_loops(text, parts[p]);
    text += "}\n";
    buffer.flush_if_full();
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    append_parts(text, "\n\n/*", kDashRule, "*/\nproc ", kalven::kTopologyPart, '_', p,
                 "() { local i\n\n");
    append_topology_loops(text, parts[p]);
    text += "}\n";
    buffer.flush_if_full();
  }
  text += "\n\n/*";
  text += kDashRule;
  text += "*/\nproc geometry() { local j\n\n";
  // The soma is read before any part is called, as its points open the data.
  append_soma_geometry(text, soma_nseg);
  text += "\t\t\t\t\t/* neurites, in parts */\n";
  // All geometry parts run before the first topology part, because the data hold the points of
  // every section before any connection. 250 neurites give geometry_0 to geometry_2, then
  // topology_0 to topology_2; calling them in pairs would take points for connections.
  for (std::size_t p = 0; p < parts.size(); ++p) append_part_call(text, kalven::kGeometryPart, p);
  for (std::size_t p = 0; p < parts.size(); ++p) append_part_call(text, kalven::kTopologyPart, p);
  text += "}\n\ngeometry()\n\n\n";
}

// Replaces the procedure once the data blocks are consumed: calling it again could only
// read past them.
void write_null_geometry(std::FILE* out) {
  kalven::put_rule(out, "\n/*", "*/\n");
  put(out,
      "proc geometry() { \n\n"
      "\t/* NULL geometry procedure: keeps the user from\n"
      "\tcalling the geometry procedure in isolation. */\n\n"
      "    printf(\"\\nYou must re-read the entire geometry\\n\")\n"
      "    printf(\"file to execute geometry().\\n\\n\")\n"
      "}\n\n");
}

// What a modeller inserts mechanisms by: every written neurite joins the list of its type.
void write_section_lists(std::FILE* out, const std::vector<Array>& arrays) {
  kalven::put_rule(out, "/*", "*/\n");
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text +=
      "\t\t\t\t\t/* section lists by neurite type */\n"
      "objref ";
  append_parts(text, kalven::joined(kalven::kSectionLists), '\n');
  kalven::append_new_section_lists(text, "");
  kalven::append_in_list(text, "", "soma", "all");
  // Fills `all` completely, the soma first and then array by array, before the second loop goes
  // through the regions.
  for (const Array& a : arrays) {
    kalven::append_in_list(text, "", kalven::each_section(a), "all");
    buffer.flush_if_full();
  }
  kalven::append_in_list(text, "", "soma", "somatic");
  for (const Array& a : arrays) {
    kalven::append_in_region_lists(text, "", a);
    buffer.flush_if_full();
  }
}

}  // namespace

int write_kalven(std::FILE* out, const Morphology& m, const Model& model, const Options& options,
                 ProgressSink* progress) {
  // Leaves before anything is written, as the class writer puts out the header comment itself.
  if (!options.template_name.empty()) return write_kalven_class(out, m, model, options, progress);
  const std::vector<Array> arrays = kalven::written_arrays(model.neurites);
  write_header_comment(out, m, model, options);
  put(out, "\n\n");
  write_create(out, arrays, options);
  write_chkspine(out);
  write_geometry_procedure(out, arrays, model.soma_nseg);
  // Nothing else may be written between the geometry() call and these numbers, and the replacement
  // procedure has to wait until they have been read.
  kalven::write_data_blocks(out, m, arrays, progress);
  write_null_geometry(out);
  // Only the plain form makes the lists depend on the input syntax; the class form declares and
  // fills them for every input.
  if (is_typed(m.input_syntax)) write_section_lists(out, arrays);
  return stream_status(out);
}

}  // namespace arborix
