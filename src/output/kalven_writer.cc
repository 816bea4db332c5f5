#include "output/kalven_writer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/header.h"
#include "util/format.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

void put_rule(std::FILE* out, std::string_view before, std::string_view after) {
  put(out, before);
  put(out, kDashRule);
  put(out, after);
}

// A neurite left without sections has no place in the model.
bool written(const Neurite& neurite) {
  return !neurite.sections.empty();
}

int section_count(const Neurite& neurite) {
  return static_cast<int>(neurite.sections.size());
}

// A parameter that belongs to each section ("Ra", "cm"), set once they all exist.
void write_section_parameter(std::FILE* out, const char* name, double value) {
  std::fprintf(out, "forall %s = %g\n", name, value);
}

void write_create(std::FILE* out, const Options& options, const Neurites& neurites) {
  put(out, "\t\t\t\t\t/* create sections */\n");
  put(out, "create    soma");
  for (const Neurite& n : neurites) {
    if (written(n)) std::fprintf(out, ",\\\n          %s[%d]", n.name.c_str(), section_count(n));
  }
  put(out, "\n\n");
  write_section_parameter(out, "Ra", options.ra);
  if (options.cm) write_section_parameter(out, "cm", *options.cm);
}

void write_chkspine(std::FILE* out) {
  put_rule(out, "\n\n/*", "*/\n");
  put(out,
      "nspine=0\nsetSpineArea(0)\nproc chkspine() {\n    if($4 < 0) { nspine = nspine + 1 }\n"
      "    pt3dadd($1,$2,$3,$4)\n}\n");
}

// The procedure reads the data blocks in this order: soma points, each section's nseg
// and points, each section's parent and position.
void write_geometry_procedure(std::FILE* out, const Model& model) {
  const Neurites& neurites = model.neurites;
  put_rule(out, "\n\n/*", "*/\n");
  put(out, "proc geometry() { local i, j\n\n");
  std::fprintf(out, "\t\t\t\t\t\t/* soma geometry */\n    soma {\n        nseg = %d\n",
               model.soma_nseg);
  put(out, "        pt3dclear()\n");
  put(out, "        for j = 1, fscan() {\n");
  put(out, "            chkspine(fscan(),fscan(),fscan(),fscan())\n");
  put(out, "        }\n    }\n\n");
  put(out, "\t\t\t\t\t/* connect primary neurites */\n");
  for (const Neurite& n : neurites) {
    if (written(n)) std::fprintf(out, "    soma connect %s[0] (0), 0.5\n", n.name.c_str());
  }
  put(out, "\n\n\t\t\t\t\t/* neurite geometry*/\n");
  for (const Neurite& n : neurites) {
    if (!written(n)) continue;
    std::fprintf(out, "    for i = %d,%d {\n", 0, section_count(n) - 1);
    std::fprintf(out, "        %s[i] {\n", n.name.c_str());
    put(out, "            nseg = fscan()\n            pt3dclear()\n");
    put(out, "            for j = 1, fscan() {\n");
    put(out, "                chkspine(fscan(),fscan(),fscan(),fscan())\n");
    put(out, "            }\n        }\n    }\n\n");
  }
  put(out, "\n\n\t\t\t\t\t/* branching topology*/\n");
  for (const Neurite& n : neurites) {
    if (!written(n)) continue;
    std::fprintf(out, "    for i = %d,%d {\n", 1, section_count(n) - 1);
    std::fprintf(out, "        %s[fscan()] connect %s[i] (0), fscan()\n", n.name.c_str(),
                 n.name.c_str());
    put(out, "    }\n\n");
  }
  put(out, "}\n\ngeometry()\n\n\n");
}

// "\n    %d" and, when two counts are given, " %d", then "\n".
void append_counts(std::string& text, long first, std::optional<long> second = std::nullopt) {
  text += "\n    ";
  append_int(text, first);
  if (second) {
    text += ' ';
    append_int(text, *second);
  }
  text += '\n';
}

void write_soma_block(std::FILE* out, const Morphology& m) {
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "SOMA COORDINATES AND DIAMETERS:\n";
  append_counts(text, m.n_soma_points());
  for (const SomaPoint& p : m.soma_points) {
    append_point_line(text, p.x, p.y, p.z, p.diam);
    buffer.flush_if_full();
  }
}

void write_neurite_block(std::FILE* out, ProgressSink* progress, const Neurites& neurites) {
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "\n\nNEURITE COORDINATES AND DIAMETERS:\n";
  int written_points = 0;
  for (const Neurite& n : neurites) {
    for (const Section& s : n.sections) {
      append_counts(text, s.nseg, static_cast<long>(s.n_points));
      for_each_xyzd(s, [&](const XyzdPoint& p) {
        append_point_line(text, p.x, p.y, p.z, p.spine == 1 ? -p.diam : p.diam);
        buffer.flush_if_full();
        ++written_points;
        if (written_points % 100 == 0 && progress != nullptr) {
          progress->progress(format_message("Wrote %d points\r", written_points));
        }
      });
    }
  }
}

// One line a section, "    %5d    %g".
void write_connections(std::FILE* out, const Neurites& neurites) {
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "\n\nCONNECTIONS:\n";
  for (const Neurite& n : neurites) {
    if (!written(n)) continue;
    for (std::size_t i = 1; i < n.sections.size(); ++i) {
      text += "    ";
      append_int(text, n.sections[i].parent, 5);
      text += "    ";
      append_g(text, n.sections[i].parent_x, 0, 6, false);
      text += '\n';
      buffer.flush_if_full();
    }
    text += '\n';
  }
}

// Replaces the procedure once the data blocks are consumed: calling it again could only
// read past them.
void write_null_geometry(std::FILE* out) {
  put_rule(out, "\n/*", "*/\n");
  put(out,
      "proc geometry() { \n\n"
      "\t/* NULL geometry procedure: keeps the user from\n"
      "\tcalling the geometry procedure in isolation. */\n\n"
      "    printf(\"\\nYou must re-read the entire geometry\\n\")\n"
      "    printf(\"file to execute geometry().\\n\\n\")\n"
      "}\n\n");
}

// What a modeller inserts mechanisms by: each section joins the list of its region, a run
// of sections of one region at a time.
void write_section_lists(std::FILE* out, const Neurites& neurites) {
  put_rule(out, "/*", "*/\n");
  put(out,
      "\t\t\t\t\t/* section lists by neurite type */\n"
      "objref all, somatic, axonal, basal, apical\n"
      "all = new SectionList()\n"
      "somatic = new SectionList()\n"
      "axonal = new SectionList()\n"
      "basal = new SectionList()\n"
      "apical = new SectionList()\n"
      "forall all.append()\n"
      "soma somatic.append()\n");
  for (const Neurite& n : neurites) {
    const std::vector<Section>& sections = n.sections;
    for (std::size_t first = 0, end = 0; first < sections.size(); first = end) {
      const NeuriteType region = sections[first].region;
      for (end = first + 1; end < sections.size() && sections[end].region == region;) ++end;
      const std::string_view list = section_list_of(region);
      std::fprintf(out, "for i = %zu,%zu %s[i] %.*s.append()\n", first, end - 1, n.name.c_str(),
                   static_cast<int>(list.size()), list.data());
    }
  }
}

}  // namespace

int write_kalven(std::FILE* out, const Morphology& m, const Model& model, const Options& options,
                 ProgressSink* progress) {
  const Neurites& neurites = model.neurites;
  write_header_comment(out, m, model, options);
  put(out, "\n\n");
  write_create(out, options, neurites);
  write_chkspine(out);
  write_geometry_procedure(out, model);
  write_soma_block(out, m);
  write_neurite_block(out, progress, neurites);
  write_connections(out, neurites);
  write_null_geometry(out);
  if (is_typed(m.input_syntax)) write_section_lists(out, neurites);
  return stream_status(out);
}

}  // namespace arborix
