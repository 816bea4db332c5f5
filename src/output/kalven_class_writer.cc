/*
 * Writes the class form of the model: a reader procedure that loads the numbers into one global
 * Vector, the numbers themselves, then a template whose objects build their cells from that
 * Vector. The loop counts in the reader, the offsets from part_offsets and the numbers from
 * kalven::write_data_blocks describe one layout, so all three work from the same array list.
 * Inside the template a shared index k walks the points, while each part's own c walks the
 * connections. A change to the data format has to be made in the reader, the offsets and the
 * generated procedures together.
 */
#include "output/kalven_class_writer.h"

#include <string>
#include <vector>

#include "output/header.h"
#include "output/kalven_names.h"
#include "output/kalven_parts.h"
#include "util/format.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

using kalven::Array;

constexpr std::string_view kIndent = "    ";

// Where each part's numbers begin in the data Vector: its first section's nseg, its first
// connection.
struct Offsets {
  long points{};
  long connections{};
};

// What one section takes in the Vector: its nseg, its point count and four numbers a point, so 3
// points take 2 + 12 = 14. This must match what the reader appends for a section.
long numbers_of(const Section& s) {
  return 2 + 4 * static_cast<long>(s.n_points);
}

// The soma count and points come first; then every section's nseg, count and points; then two
// numbers a connection.
std::vector<Offsets> part_offsets(const Morphology& m,
                                  const std::vector<std::span<const Array>>& parts) {
  // Summed over all parts first, because the connections begin only after the last section of the
  // last part. Index 0 holds the soma count, so with 3 soma points the first section starts at 1 +
  // 12 = 13; if the only sections have 2 and 5 points, they add 10 + 22 and the first connection
  // is at 45.
  long geometry = 1 + 4 * static_cast<long>(m.n_soma_points());
  for (const auto& part : parts) {
    for (const Array& a : part) {
      for (const Section& s : a.neurite->sections) geometry += numbers_of(s);
    }
  }
  std::vector<Offsets> offsets;
  Offsets at{1 + 4 * static_cast<long>(m.n_soma_points()), geometry};
  for (const auto& part : parts) {
    // Stored before it is moved on, so that a part gets its own start and not the next one's.
    offsets.push_back(at);
    for (const Array& a : part) {
      for (const Section& s : a.neurite->sections) at.points += numbers_of(s);
      // Section 0 is joined to the soma by the generated code and has no pair in the data: 3
      // sections give 2 pairs, 4 numbers.
      at.connections += 2 * (a.count() - 1);
    }
  }
  return offsets;
}

// The data are read once, when the file is loaded: a class's code runs only when an object is
// made, long after the reading has passed them.
void write_reader(std::FILE* out, std::string_view name, const std::vector<Array>& arrays) {
  // Both totals become literal loop bounds in the reader, so they must agree with what the data
  // blocks hold. Arrays of 3 and 1 sections give 4 sections and 2 connections.
  long sections = 0;
  long connections = 0;
  for (const Array& a : arrays) {
    sections += a.count();
    connections += a.count() - 1;
  }
  const std::string data = std::string(name) + "_data";
  std::string text;
  text += "objref " + data + "\n" + data + " = new Vector()\n\n\n/*";
  text += kDashRule;
  text += "*/\nproc " + std::string(name) + "_read() { local i, j, n\n\n";
  text += "\t\t\t\t\t/* the data, read once */\n";
  text += "    n = fscan()\n    " + data + ".append(n)\n    for j = 1, n {\n        " + data +
          ".append(fscan(),fscan(),fscan(),fscan())\n    }\n";
  text += "    for i = 1, ";
  append_int(text, sections);
  text += " {\n        " + data + ".append(fscan())\n        n = fscan()\n        " + data +
          ".append(n)\n        for j = 1, n {\n            " + data +
          ".append(fscan(),fscan(),fscan(),fscan())\n        }\n    }\n";
  text += "    for i = 1, ";
  append_int(text, connections);
  text += " {\n        " + data + ".append(fscan(),fscan())\n    }\n}\n\n";
  // The call is the last code before the data: fscan goes on from the text behind it, so the data
  // blocks must be written next.
  text += std::string(name) + "_read()\n\n\n";
  put(out, text);
}

// "public soma, a, b", no more than a statement may name.
void append_public_arrays(std::string& text, const std::vector<Array>& arrays) {
  text += "public soma";
  // The soma counts as a name, so the first statement holds it and up to 999 arrays; the 1000th
  // array opens a new statement.
  std::size_t names = 1;
  for (const Array& a : arrays) {
    if (names == kalven::kNamesPerStatement) {
      text += "\npublic ";
      names = 0;
    } else {
      text += ", ";
    }
    text += a.name();
    ++names;
  }
  text += '\n';
}

// Emits one pt3dadd of the four numbers from x[k] to x[k+3], then the step that leaves k at
// whatever follows the point.
void append_point_reads(std::string& text, std::string_view data, std::string_view indent) {
  text += indent;
  text += "    pt3dadd(";
  for (int c = 0; c < 4; ++c) {
    text += c == 0 ? "" : ", ";
    text += data;
    text += ".x[k";
    if (c > 0) {
      text += '+';
      append_int(text, c);
    }
    text += ']';
  }
  text += ")\n";
  text += indent;
  text += "    k = k + 4\n";
}

// The section being built takes its nseg and points from the data, where k stands.
void append_section_builder(std::string& text, std::string_view data) {
  text += "\n/*";
  text += kDashRule;
  // k is not among the locals: it is the template's variable, set by the geometry_N procedure and
  // moved on here. On return it stands at the nseg of the next section, which is what lets one
  // loop over an array call this for section after section.
  text += "*/\nproc points_from_data() { local j, n\n";
  text += "    nseg = " + std::string(data) + ".x[k]\n";
  text += "    n = " + std::string(data) + ".x[k+1]\n";
  text += "    k = k + 2\n    pt3dclear()\n    for j = 1, n {\n";
  append_point_reads(text, data, "    ");
  text += "    }\n}\n";
}

// Writes one geometry_N procedure. It starts from absolute offsets, so it does not rely on where
// an earlier part left k. Within the part k and c run on from array to array, so the arrays must
// come in the order in which their data were written.
void append_part(std::string& text, std::string_view data, std::size_t number,
                 std::span<const Array> part, const Offsets& at, const Options& options) {
  text += "\n/*";
  text += kDashRule;
  append_parts(text, "*/\nproc ", kalven::kGeometryPart, '_', number);
  text += "() { local i, c\n\n    k = ";
  append_int(text, at.points);
  text += "\n    c = ";
  append_int(text, at.connections);
  text += '\n';
  for (const Array& a : part) {
    const std::string& name = a.name();
    const std::string each = kalven::each_section(a);
    text += "    soma connect " + name + "[0] (0), 0.5\n";
    text += "    " + each + " points_from_data()\n";
    // Each pass takes the parent's index at c and the position on that parent at c+1. An array of
    // one section gets the bound 0 and uses up no pair.
    text += "    for i = 1,";
    append_int(text, a.count() - 1);
    text += " {\n        " + name + "[" + std::string(data) + ".x[c]] connect " + name +
            "[i] (0), " + std::string(data) + ".x[c+1]\n        c = c + 2\n    }\n";
    kalven::append_section_parameters(text, kIndent, each, options);
    kalven::append_in_list(text, kIndent, each, "all");
    kalven::append_in_region_lists(text, kIndent, a);
  }
  text += "}\n";
}

void write_template(std::FILE* out, const Morphology& m, const Model& model,
                    const std::vector<Array>& arrays, long spines, const Options& options) {
  const std::string& name = options.template_name;
  const std::string data = name + "_data";
  const auto parts = kalven::parts_of(arrays);
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "\n/*";
  text += kDashRule;
  text += "*/\nsetSpineArea(0)\n\nbegintemplate " + name + "\n";
  append_public_arrays(text, arrays);
  append_parts(text, "public ", kalven::joined(kalven::kSectionLists), "\npublic ",
               kalven::joined(kalven::kClassMembers), '\n');
  text += "external " + data + "\n\n\t\t\t\t\t/* create sections */\n";
  kalven::append_create(text, arrays);
  append_parts(text, "objref ", kalven::joined(kalven::kSectionLists), ", synlist\n\n");
  // init makes the section lists before it calls geometry(), as the parts append to them.
  text += "proc init() {\n";
  kalven::append_new_section_lists(text, kIndent);
  text +=
      "    synlist = new List()\n"
      "    nspine = ";
  // Counted while the data were written: the class passes its points straight to pt3dadd and has
  // no chkspine to count them.
  append_int(text, spines);
  text += "\n    x = 0\n    y = 0\n    z = 0\n    geometry()\n}\n";
  append_section_builder(text, data);
  const std::vector<Offsets> offsets = part_offsets(m, parts);
  // p numbers the procedure and picks both the part and its offsets; the calls in geometry() below
  // use the same numbers.
  for (std::size_t p = 0; p < parts.size(); ++p) {
    append_part(text, data, p, parts[p], offsets[p], options);
    buffer.flush_if_full();
  }
  text += "\n/*";
  text += kDashRule;
  text += "*/\nproc geometry() { local j, k\n\n";
  text += "\t\t\t\t\t\t/* soma geometry */\n    soma {\n        nseg = ";
  append_int(text, model.soma_nseg);
  text += "\n        pt3dclear()\n";
  // The count is at x[0], so the points begin at 1. This k is a local of geometry() and separate
  // from the one that points_from_data moves.
  text += "        k = 1\n        for j = 1, " + data + ".x[0] {\n";
  append_point_reads(text, data, "        ");
  text += "        }\n    }\n";
  kalven::append_section_parameters(text, kIndent, "soma", options);
  kalven::append_in_list(text, kIndent, "soma", "all");
  kalven::append_in_list(text, kIndent, "soma", "somatic");
  for (std::size_t p = 0; p < parts.size(); ++p) {
    append_parts(text, kIndent, kalven::kGeometryPart, '_', p, "()\n");
  }
  text += "}\n\n/*";
  text += kDashRule;
  // Points move by the difference between the new origin and the present one, so x, y and z may
  // change only after the loop. From 0, position(10,0,0) shifts x by 10, and a later
  // position(25,0,0) by 15 more.
  text +=
      "*/\n"
      "\t\t\t\t\t/* the origin of the input's coordinates at ($1, $2, $3) */\n"
      "proc position() { local i\n"
      "    forsec all {\n"
      "        for i = 0, n3d() - 1 {\n"
      "            pt3dchange(i, $1 - x + x3d(i), $2 - y + y3d(i), $3 - z + z3d(i), diam3d(i))\n"
      "        }\n"
      "    }\n"
      "    x = $1\n"
      "    y = $2\n"
      "    z = $3\n"
      "}\n\n"
      "\t\t\t\t\t/* a NetCon from the soma's v(0.5) to $o1, also left in $o2 */\n"
      "obfunc connect2target() { localobj nc\n"
      "    soma nc = new NetCon(&v(0.5), $o1)\n"
      "    nc.threshold = 10\n"
      "    if (numarg() == 2) { $o2 = nc }\n"
      "    return nc\n"
      "}\n\n";
  text += "endtemplate " + name + "\n";
}

}  // namespace

// Needs a template name that is not empty, since the Vector, the reader and the template are all
// named from it; write_kalven comes here only when there is one.
int write_kalven_class(std::FILE* out, const Morphology& m, const Model& model,
                       const Options& options, ProgressSink* progress) {
  const std::vector<Array> arrays = kalven::written_arrays(model.neurites);
  write_header_comment(out, m, model, options);
  put(out, "\n\n");
  write_reader(out, options.template_name, arrays);
  // Stands between the two code blocks for a reason: the reader's call needs the data right behind
  // it, and the template needs the count returned here.
  const long spines = kalven::write_data_blocks(out, m, arrays, progress);
  write_template(out, m, model, arrays, spines, options);
  return stream_status(out);
}

}  // namespace arborix
