/*
 * Builds the pieces of simulator code and the data blocks that the plain and the class writer have
 * in common. Both writers first reduce the neurites to those with sections and hand that one list
 * on, so array order, section indices and counts agree between code and data. An Array points into
 * the caller's neurites and a part is a view of the caller's vector, so both must stay alive and
 * unchanged while these are in use.
 */
#include "output/kalven_parts.h"

#include <algorithm>

#include "output/header.h"
#include "output/kalven_names.h"
#include "util/format.h"
#include "util/output_stream.h"

namespace arborix::kalven {
namespace {

// The heading the reading skips before numbers; after the last number it stands in a comment.
void append_heading(std::string& text, std::string_view heading, bool numbers_follow) {
  text += "\n\n";
  if (!numbers_follow) text += "/* ";
  text += heading;
  text += numbers_follow ? "\n" : " */\n";
}

}  // namespace

std::vector<Array> written_arrays(const Neurites& neurites) {
  std::vector<Array> arrays;
  for (const Neurite& n : neurites) {
    // The generated code connects section 0 without a check and loops up to count() - 1, so an
    // array without sections would name a section that does not exist.
    if (!n.sections.empty()) arrays.push_back({&n});
  }
  return arrays;
}

// 250 arrays give parts of 100, 100 and 50; an empty list gives no part at all.
std::vector<std::span<const Array>> parts_of(const std::vector<Array>& arrays) {
  std::vector<std::span<const Array>> parts;
  const std::span<const Array> all(arrays);
  for (std::size_t first = 0; first < arrays.size(); first += kNeuritesPerPart) {
    parts.push_back(all.subspan(first, std::min(kNeuritesPerPart, arrays.size() - first)));
  }
  return parts;
}

// The upper bound is inclusive, so 3 sections give "for i = 0,2". No blank follows the text: the
// caller puts one before its statement.
std::string each_section(const Array& array) {
  std::string text;
  append_parts(text, "for i = 0,", array.count() - 1, ' ', array.name(), "[i]");
  return text;
}

void append_create(std::string& text, const std::vector<Array>& arrays) {
  text += "create    soma";
  // Starts at 1 for the soma. At the limit a fresh create begins without the comma and backslash
  // that would tie it to the full statement.
  std::size_t names = 1;
  for (const Array& a : arrays) {
    if (names == kNamesPerStatement) {
      text += "\ncreate    ";
      names = 0;
    } else {
      text += ",\\\n          ";
    }
    append_parts(text, a.name(), '[', a.count(), ']');
    ++names;
  }
  text += "\n\n";
}

void append_section_parameters(std::string& text, std::string_view indent,
                               std::string_view sections, const Options& options) {
  append_parts(text, indent, sections, " Ra = ", options.ra, '\n');
  // Without a value no statement is written, and the sections keep the simulator's default.
  if (options.cm) append_parts(text, indent, sections, " cm = ", *options.cm, '\n');
}

void append_new_section_lists(std::string& text, std::string_view indent) {
  for (const std::string_view list : kSectionLists) {
    append_parts(text, indent, list, " = new SectionList()\n");
  }
}

void append_in_list(std::string& text, std::string_view indent, std::string_view sections,
                    std::string_view list) {
  append_parts(text, indent, sections, ' ', list, ".append()\n");
}

void append_in_region_lists(std::string& text, std::string_view indent, const Array& array) {
  const std::vector<Section>& sections = array.neurite->sections;
  // Regions axon, axon, dendrite give the loops 0,1 and 2,2. As end starts one past first, each
  // pass takes at least one section; a region that comes back later gets another loop.
  for (std::size_t first = 0, end = 0; first < sections.size(); first = end) {
    const NeuriteType region = sections[first].region;
    for (end = first + 1; end < sections.size() && sections[end].region == region;) ++end;
    append_parts(text, indent, "for i = ", first, ',', end - 1, ' ', array.name(), "[i] ",
                 section_list_of(region), ".append()\n");
  }
}

void put_rule(std::FILE* out, std::string_view before, std::string_view after) {
  put(out, before);
  put(out, kDashRule);
  put(out, after);
}

// The generated code tells these numbers apart by their order alone, so one number more or less
// here shifts every later read in both forms.
long write_data_blocks(std::FILE* out, const Morphology& m, const std::vector<Array>& arrays,
                       ProgressSink* progress) {
  long negative = 0;
  TextBuffer buffer(out);
  std::string& text = buffer.text();
  text += "SOMA COORDINATES AND DIAMETERS:\n";
  // The soma count is written even when it is 0, so the heading above it can stay outside a
  // comment.
  append_parts(text, "\n    ", m.n_soma_points(), '\n');
  for (const SomaPoint& p : m.soma_points) {
    negative += p.diam < 0;
    append_point_line(text, p.x, p.y, p.z, p.diam);
    buffer.flush_if_full();
  }
  const bool connections =
      std::any_of(arrays.begin(), arrays.end(), [](const Array& a) { return a.count() > 1; });
  append_heading(text, "NEURITE COORDINATES AND DIAMETERS:", !arrays.empty());
  int written_points = 0;
  for (const Array& a : arrays) {
    for (const Section& s : a.neurite->sections) {
      // The reading loops by n_points, so for_each_xyzd must hand over exactly that many points.
      append_parts(text, "\n    ", s.nseg, ' ', s.n_points, '\n');
      for_each_xyzd(s, [&](const XyzdPoint& p) {
        // The sign carries the spine mark: with spine equal to 1, a diameter of 2.5 goes out as
        // -2.5 and is counted.
        const double diam = p.spine == 1 ? -p.diam : p.diam;
        negative += diam < 0;
        append_point_line(text, p.x, p.y, p.z, diam);
        buffer.flush_if_full();
        ++written_points;
        if (written_points % 100 == 0 && progress != nullptr) {
          progress->progress(format_message("Wrote %d points\r", written_points));
        }
      });
    }
  }
  append_heading(text, "CONNECTIONS:", connections);
  for (const Array& a : arrays) {
    const std::vector<Section>& sections = a.neurite->sections;
    // Section 0 gets no line, as the code joins it to the soma. The parent is an index into this
    // same array.
    for (std::size_t i = 1; i < sections.size(); ++i) {
      text += "    ";
      append_int(text, sections[i].parent, 5);
      text += "    ";
      append_g(text, sections[i].parent_x, 0, 6, false);
      text += '\n';
      buffer.flush_if_full();
    }
    text += '\n';
  }
  return negative;
}

}  // namespace arborix::kalven
