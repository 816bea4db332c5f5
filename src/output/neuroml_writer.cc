/*
 * Writes a cell as a NeuroML 2 document: header, notes, segments, then segment groups. Segment ids
 * are handed out in writing order, soma first and then each neurite's sections, and the groups
 * work the same ids out again from the point counts, so both passes must walk the model in the
 * same order. The summary is first collected in memory, because it has to be escaped before it can
 * stand in the notes.
 */
#include "output/neuroml_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "output/header.h"
#include "util/alloc.h"
#include "util/format.h"
#include "util/output_stream.h"
#include "util/utf8.h"

namespace arborix {
namespace {

// A spine point keeps its diameter and loses its mark (a negative diameter, which a
// neurite's first point may carry); a point of no diameter gets the least one.
double neuroml_diameter(double diam) {
  return diam != 0 ? std::fabs(diam) : kLeastNeuromlDiameter;
}

constexpr std::string_view kCable = "sao864921383";
constexpr std::string_view kSomaGroup = "sao1044911821";
constexpr std::string_view kAxonGroup = "sao1770195789";
constexpr std::string_view kDendriteGroup = "sao1211023249";

// How a segment hangs from its parent.
struct Attachment {
  std::size_t segment{};
  // 0 is the parent's proximal end and 1 its distal end; the default lets a segment continue from
  // the end of the one before it.
  double fraction = 1.0;
};

double piece_length(const SomaPoint& a, const SomaPoint& b) {
  return distance({a.x, a.y, a.z}, {b.x, b.y, b.z});
}

// KALVEN connects every primary neurite at the middle of the soma's length: the soma
// segment that holds half of it, at the fraction along that segment.
Attachment soma_middle(const std::vector<SomaPoint>& soma) {
  double total = 0.0;
  for (std::size_t i = 1; i < soma.size(); ++i) total += piece_length(soma[i - 1], soma[i]);
  // With pieces of 4 and 12 the half is 8: the first piece reaches only 4, the second reaches 16,
  // so the result is segment 1 at (8 - 4) / 12, a third of its length.
  const double half = total / 2;
  double before = 0.0;
  for (std::size_t i = 1; i < soma.size(); ++i) {
    const double piece = piece_length(soma[i - 1], soma[i]);
    // Pieces of no length are passed over, which also keeps the division below from dividing by
    // zero.
    if (piece > 0 && before + piece >= half) {
      // Piece i joins points i - 1 and i and is written as segment i - 1, since the soma's ids
      // start at 0. The clamp takes off what rounding may add.
      return {i - 1, std::clamp((half - before) / piece, 0.0, 1.0)};
    }
    before += piece;
  }
  // Reached when no piece has a length, as for a soma of one point: the middle of its single
  // segment.
  return {0, 0.5};
}

// "dendrite_1_3" for dendrite_1[3].
std::string cable_name(const Neurite& neurite, std::size_t section) {
  return neurite.name + "_" + std::to_string(section);
}

// The summary lines that head every model file, as one text.
std::string summary_text(const Morphology& m, const Model& model, const Options& options) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* text = open_memstream(&data, &size);
  if (text == nullptr) {
    report_allocation_failure("allocate_bytes", "NeuroML notes");
    end_run(1);
  }
  write_summary(text, m, model, options);
  // The stream has to be closed before data and size are read, as open_memstream settles them only
  // on a flush or close. The memory then belongs to this function and is released with free after
  // the copy.
  const bool failed = std::fclose(text) != 0;
  const std::unique_ptr<char, decltype(&std::free)> owned(data, &std::free);
  if (failed) {
    report_allocation_failure("allocate_bytes", "NeuroML notes");
    end_run(1);
  }
  return std::string(data, size);
}

// Call opening, notes and morphology once each, in this order: opening leaves the neuroml and cell
// elements open, and morphology closes them. next_id_ is both the id of the next segment and the
// number written so far.
class DocumentWriter {
 public:
  DocumentWriter(std::FILE* out, const Morphology& m, const Model& model)
      : buffer_(out), text_(buffer_.text()), m_(m), model_(model) {}

  void opening(std::string_view id) {
    text_ +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<neuroml xmlns=\"http://www.neuroml.org/schema/neuroml2\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.neuroml.org/schema/neuroml2 "
        "https://raw.githubusercontent.com/NeuroML/NeuroML2/development/Schemas/NeuroML2/"
        "NeuroML_v2.3.1.xsd\" id=\"";
    text_ += id;
    text_ += "\">\n  <cell id=\"";
    text_ += id;
    text_ += "\">\n";
  }

  void notes(std::string_view summary, std::size_t least_diameters) {
    text_ += "    <notes>";
    // The summary may hold any characters, file names among them, so it is escaped here.
    append_xml_text(text_, summary);
    text_ += "Segments per section (nseg), as the KALVEN model divides them:\nsoma ";
    append_int(text_, model_.soma_nseg);
    text_ += '\n';
    for (const Neurite& neurite : model_.neurites) {
      for (std::size_t s = 0; s < neurite.sections.size(); ++s) {
        text_ += cable_name(neurite, s);
        text_ += ' ';
        append_int(text_, neurite.sections[s].nseg);
        text_ += '\n';
        buffer_.flush_if_full();
      }
    }
    if (least_diameters > 0) {
      append_int(text_, static_cast<long>(least_diameters));
      text_ += least_diameters == 1 ? " point" : " points";
      text_ += " of no diameter written with diameter ";
      append_shortest(text_, kLeastNeuromlDiameter);
      text_ += " um.\n";
    }
    text_ += "</notes>\n";
  }

  // soma_segments must run first, because it sets the soma's segment count and middle, which the
  // neurites use to attach and the groups to number their members.
  void morphology(std::string_view id) {
    text_ += "    <morphology id=\"";
    text_ += id;
    text_ += "_morphology\">\n";
    soma_segments();
    for (const Neurite& neurite : model_.neurites) neurite_segments(neurite);
    groups();
    text_ += "    </morphology>\n  </cell>\n</neuroml>\n";
  }

 private:
  void point(std::string_view element, const XyzdPoint& p) {
    text_ += '<';
    text_ += element;
    text_ += " x=\"";
    append_shortest(text_, p.x);
    text_ += "\" y=\"";
    append_shortest(text_, p.y);
    text_ += "\" z=\"";
    append_shortest(text_, p.z);
    text_ += "\" diameter=\"";
    append_shortest(text_, neuroml_diameter(p.diam));
    text_ += "\"/>";
  }

  // A segment from `proximal` to `distal`; the proximal point is given only by the first
  // segment of a section, which hangs from `parent` (none for the first of the soma).
  void segment(const Attachment* parent, const XyzdPoint* proximal, const XyzdPoint& distal) {
    text_ += "      <segment id=\"";
    append_int(text_, static_cast<long>(next_id_++));
    text_ += "\">";
    if (parent != nullptr) {
      text_ += "<parent segment=\"";
      append_int(text_, static_cast<long>(parent->segment));
      // A segment without a proximal point starts at its parent's distal end, and fractionAlong
      // defaults to 1 in NeuroML, so both are left out together.
      if (proximal != nullptr) {
        text_ += "\" fractionAlong=\"";
        append_shortest(text_, parent->fraction);
      }
      text_ += "\"/>";
    }
    if (proximal != nullptr) point("proximal", *proximal);
    point("distal", distal);
    text_ += "</segment>\n";
    buffer_.flush_if_full();
  }

  static XyzdPoint soma_point(const SomaPoint& p) { return {p.x, p.y, p.z, p.diam, 0}; }

  // A soma of one point is one segment of no length, which NeuroML reads as a sphere.
  void soma_segments() {
    const std::vector<SomaPoint>& soma = m_.soma_points;
    // The count stays 0 then, and sections without a parent section are written without a parent
    // element.
    if (soma.empty()) return;
    const XyzdPoint first = soma_point(soma.front());
    segment(nullptr, &first, soma_point(soma.size() > 1 ? soma[1] : soma.front()));
    // Each further point adds one segment hung from the one before: four points give segments 0, 1
    // and 2, with 0 and 1 as the parents of 1 and 2.
    for (std::size_t i = 2; i < soma.size(); ++i) {
      const Attachment previous{next_id_ - 1};
      segment(&previous, nullptr, soma_point(soma[i]));
    }
    soma_segment_count_ = next_id_;
    soma_middle_ = soma_middle(soma);
  }

  // Sections come in index order and every parent before its children, so a section's
  // parent has its ids by the time the section is written.
  void neurite_segments(const Neurite& neurite) {
    // A section's parent is an index within its own neurite, so ids of the neurite before must not
    // remain.
    first_ids_.clear();
    for (const Section& section : neurite.sections) {
      Attachment parent = soma_middle_;
      if (section.parent >= 0) {
        const auto p = static_cast<std::size_t>(section.parent);
        const bool at_start = section.parent_x == 0;
        // A section of n points has n - 1 segments, so its last id is the first plus n - 2. For a
        // parent with first id 10 and 5 points, the segments are 10 to 13: a child at the start
        // hangs from 10 at fraction 0, any other from 13 at fraction 1. This needs at least two
        // points in the parent.
        parent = {at_start ? first_ids_[p] : first_ids_[p] + neurite.sections[p].n_points - 2,
                  at_start ? 0.0 : 1.0};
      }
      first_ids_.push_back(next_id_);
      const bool attached = section.parent >= 0 || soma_segment_count_ > 0;
      bool first = true;
      XyzdPoint proximal;
      for_each_xyzd(section, [&](const XyzdPoint& p) {
        if (first) {
          first = false;
          proximal = p;
          return;
        }
        // segment() raises next_id_, so the two are equal only for the section's first segment,
        // the one that needs the proximal point and the real parent.
        if (next_id_ == first_ids_.back()) {
          segment(attached ? &parent : nullptr, &proximal, p);
        } else {
          const Attachment previous{next_id_ - 1};
          segment(&previous, nullptr, p);
        }
      });
    }
  }

  void open_group(std::string_view id, std::string_view lex_id) {
    text_ += "      <segmentGroup id=\"";
    text_ += id;
    if (!lex_id.empty()) {
      text_ += "\" neuroLexId=\"";
      text_ += lex_id;
    }
    text_ += "\">\n";
  }

  void close_group() { text_ += "      </segmentGroup>\n"; }

  // Relies on a section's segments having consecutive ids, from first to first + count - 1.
  void cable(std::string_view name, std::size_t first, std::size_t count) {
    open_group(name, kCable);
    for (std::size_t id = first; id < first + count; ++id) {
      text_ += "        <member segment=\"";
      append_int(text_, static_cast<long>(id));
      text_ += "\"/>\n";
      buffer_.flush_if_full();
    }
    close_group();
  }

  void include(std::string_view name) {
    text_ += "        <include segmentGroup=\"";
    text_ += name;
    text_ += "\"/>\n";
    buffer_.flush_if_full();
  }

  // The cables of the regions that `wanted` accepts, in document order.
  template <class Wanted>
  void include_cables(Wanted&& wanted) {
    for (const Neurite& neurite : model_.neurites) {
      for (std::size_t s = 0; s < neurite.sections.size(); ++s) {
        if (wanted(neurite.sections[s].region)) include(cable_name(neurite, s));
      }
    }
  }

  template <class Wanted>
  void region_group(std::string_view id, std::string_view lex_id, Wanted&& wanted) {
    open_group(id, lex_id);
    include_cables(wanted);
    close_group();
  }

  void groups() {
    // Written even with no soma segments, so that the groups below that include "soma" name a
    // group that exists.
    cable("soma", 0, soma_segment_count_);
    std::size_t id = soma_segment_count_;
    for (const Neurite& neurite : model_.neurites) {
      for (std::size_t s = 0; s < neurite.sections.size(); ++s) {
        // Must match the number of segments neurite_segments wrote for the section. After a soma
        // of 3 segments, sections of 4 and 2 points get the ids 3 to 5 and 6.
        const std::size_t count = neurite.sections[s].n_points - 1;
        cable(cable_name(neurite, s), id, count);
        id += count;
      }
    }
    open_group("soma_group", kSomaGroup);
    include("soma");
    close_group();
    region_group("axon_group", kAxonGroup, [](NeuriteType t) { return t == NeuriteType::axon; });
    // Every type but axon goes in here, so each cable is in exactly one of the axon and dendrite
    // groups. The basal and apical groups below list some of the same cables again, each by its
    // own type.
    region_group("dendrite_group", kDendriteGroup,
                 [](NeuriteType t) { return t != NeuriteType::axon; });
    region_group("basal_dendrite", "", [](NeuriteType t) { return t == NeuriteType::dendrite; });
    region_group("apical_dendrite", "", [](NeuriteType t) { return t == NeuriteType::apical; });
    open_group("all", "");
    include("soma");
    include_cables([](NeuriteType) { return true; });
    close_group();
  }

  TextBuffer buffer_;
  // Refers to the string inside buffer_, so buffer_ has to be declared, and thereby constructed,
  // before it.
  std::string& text_;
  const Morphology& m_;
  const Model& model_;
  std::size_t next_id_{};
  std::size_t soma_segment_count_{};
  Attachment soma_middle_;
  std::vector<std::size_t> first_ids_;  // of the sections of the neurite being written
};

// The points written with the least diameter in place of their own.
std::size_t count_least_diameters(const Morphology& m, const Model& model) {
  // Uses the same test for zero as neuroml_diameter. It counts points, not elements: the point of
  // a one-point soma counts once although it is written as both ends of its segment.
  std::size_t count = 0;
  for (const SomaPoint& p : m.soma_points) count += p.diam != 0 ? 0 : 1;
  for (const Neurite& neurite : model.neurites) {
    for (const Section& section : neurite.sections) {
      for_each_xyzd(section, [&](const XyzdPoint& p) { count += p.diam != 0 ? 0 : 1; });
    }
  }
  return count;
}

// The base name of a path without its extension, and without a ".cell" before that.
std::string_view stem_of(std::string_view path) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so nothing is removed.
  // "out/n7.cell.nml" becomes "n7.cell.nml", then "n7.cell", then "n7".
  path.remove_prefix(std::min(path.size(), path.rfind('/') + 1));
  const std::size_t dot = path.rfind('.');
  // A dot in first place begins the name and not an extension, so ".nml" stays whole. The size
  // test below likewise keeps a bare ".cell".
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  if (path.size() > 5 && path.ends_with(".cell")) path.remove_suffix(5);
  return path;
}

}  // namespace

std::string neuroml_id(std::string_view text) {
  std::string id;
  // "3a-b" becomes "cell_3a_b". The test goes by bytes, so a character of two UTF-8 bytes leaves
  // two underscores.
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) id = text.empty() ? "cell" : "cell_";
  for (const char c : text) {
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id += kept ? c : '_';
  }
  return id;
}

std::string neuroml_cell_id(const Options& options) {
  if (!options.template_name.empty()) return neuroml_id(options.template_name);
  if (!options.output_is_stdout) return neuroml_id(stem_of(options.output_name));
  if (!options.input_is_stdin) return neuroml_id(stem_of(options.input_name));
  return neuroml_id("");
}

void append_xml_text(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    // No valid character starts here. Dropping just one byte lets the next round find a good
    // character right after it, and makes sure that the loop ends.
    if (length == 0) {
      out += kReplacementCharacter;
      text.remove_prefix(1);
      continue;
    }
    switch (text[0]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // An XML parser turns a raw carriage return into a line feed; the character reference keeps
      // it.
      case '\r':
        out += "&#13;";
        break;
      default:
        out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

int write_neuroml(std::FILE* out, const Morphology& m, const Model& model, const Options& options) {
  const std::string id = neuroml_cell_id(options);
  const std::string summary = summary_text(m, model, options);
  {
    // The block ends the writer's life, and with it the buffer's, before the stream's status is
    // read; otherwise a failure in writing the last text would be missed.
    DocumentWriter writer(out, m, model);
    writer.opening(id);
    writer.notes(summary, count_least_diameters(m, model));
    writer.morphology(id);
  }
  return stream_status(out);
}

}  // namespace arborix
