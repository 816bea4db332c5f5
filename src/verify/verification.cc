/*
 * Prints a morphology, its translation and an optional diagram as fixed-width tables.
 * write_verification_file runs the report twice: first into a byte counter, to compare its size
 * with the limit, then into the named file. Both passes go through write_report, so the measured
 * size follows a change to any section; they differ in the Indentation object handed down, which
 * has the leading spaces of the point lines printed or just added up. Stream errors stay set in
 * stdio, so the sections test for them after printing, and the long point listing after each line.
 */
#include "verify/verification.h"

#include <algorithm>
#include <cstdint>

#include "morph/tree_walk.h"
#include "output/header.h"
#include "util/diagnostics.h"
#include "util/write_file.h"

namespace arborix {
namespace {

constexpr int kIndentStep = 4;

void put(std::FILE* out, const char* text) {
  std::fputs(text, out);
}

void write_outline(std::FILE* out, const OutlineRing& outline) {
  if (outline.empty()) {
    put(out, "\n(no soma outline)\n");
    return;
  }
  put(out, "\nsoma outline:\n\n");
  put(out, " pt num        x            y            z\n");
  put(out, "--------  -----------  -----------  -----------\n");
  const OutlinePoint* p = outline.handle;
  // The ring is followed backwards along prev, with the handle printed first; a null link ends the
  // loop too, so an open chain is listed from the handle to its end.
  do {
    std::fprintf(out, "%8d %12.6g %12.6g %12.6g\n", p->point_number, p->x, p->y, p->z);
    p = p->prev;
  } while (p != nullptr && p != outline.handle);
}

void write_soma_points(std::FILE* out, const Morphology& m) {
  if (m.soma_points.empty()) {
    put(out, "\n(no soma 3D points)\n");
    return;
  }
  put(out, "\nsoma points:\n\n");
  put(out, "     x            y            z          diam\n");
  put(out, "-----------  -----------  -----------  -----------\n");
  for (const SomaPoint& p : m.soma_points) {
    std::fprintf(out, "%11.6g %12.6g %12.6g %12.6g\n", p.x, p.y, p.z, p.diam);
  }
}

// The indentation of the point lines: printed, or only counted when the report is measured
// (it is what grows with the square of the branch depth).
struct Indentation {
  bool counted_only{};
  std::uint64_t counted{};
};

void write_point_line(std::FILE* out, const Model& model, const TreePoint& p, int indent,
                      Indentation& indentation) {
  // The spaces can dwarf the rest: 1000 nested paths of one point each, at 4, 8, ... 4000 columns,
  // take 2,002,000 of them. Adding up the widths gives the same number without producing them.
  if (indentation.counted_only) {
    indentation.counted += static_cast<std::uint64_t>(indent);
  } else {
    std::fprintf(out, "%*s", indent, "");
  }
  std::fprintf(out, "%8d %7d %7g %7g", p.point_number, model.lorma_index(p), p.diam, p.length);
  if (p.branch != nullptr) std::fprintf(out, " -> %d", p.branch->point_number);
  put(out, "\n");
  // Tested on each line so that a full disk ends a long listing early.
  if (std::ferror(out)) throw RunError{1, "error writing digitized data to verification file\n"};
}

// A path from `start` along the child links, then an empty line; `last` is its end.
void write_path(std::FILE* out, const Model& model, const TreePoint* start, int indent,
                Indentation& indentation, const TreePoint*& last) {
  for (const TreePoint* p = start; p != nullptr; p = p->child) {
    write_point_line(out, model, *p, indent, indentation);
    last = p;
  }
  put(out, "\n");
}

// Each path is followed by its side branches from the most distal to the most proximal,
// each listed the same way one step deeper.
void write_point_subtree(std::FILE* out, const Model& model, const TreePoint* start, int indent,
                         Indentation& indentation) {
  // walk_paths decides the order; the first callback prints a path at its indent, the second gives
  // the indent of the side branches, so 4 becomes 8 and then 12.
  walk_paths(
      start, indent,
      [&](const TreePoint* first, int depth, const TreePoint*& last) {
        write_path(out, model, first, depth, indentation, last);
        return 0;
      },
      [](const TreePoint*, int depth) { return depth + kIndentStep; });
}

void write_trees(std::FILE* out, const Morphology& m, const Model& model,
                 Indentation& indentation) {
  int k = 1;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    std::fprintf(out, "\nneurite %d:\n", k++);
    write_point_line(out, model, root, kIndentStep, indentation);
    write_point_subtree(out, model, root.child, kIndentStep, indentation);
  });
}

void write_digitized(std::FILE* out, const Morphology& m, const Model& model,
                     const Options& options, Indentation& indentation) {
  write_summary(out, m, model, options);
  write_outline(out, m.outline);
  write_soma_points(out, m);
  // The legend names the fields in the order in which write_point_line prints them; a change to
  // one needs the other.
  std::fprintf(out, "\nlisting format:\n\n    %s\n\n%s\n",
               "point_number lorma_index diam length [-> branch point_number]",
               "(indentation indicates branching hierarchy)");
  write_trees(out, m, model, indentation);
}

void write_report(std::FILE* out, const Morphology& m, const Model& model, const Options& options,
                  const Diagram* diagram, Indentation& indentation) {
  write_digitized(out, m, model, options, indentation);
  write_translation_tables(out, m, model, options);
  write_diagram_listing(out, diagram);
}

void write_kalven_tables(std::FILE* out, const Neurites& neurites, const Morphology& m) {
  put(out, "\n\n\nTranslation to KALVEN syntax:\n\n");
  put(out, "    section  parent  parent_x  length");
  put(out, "       x       y       z    diam\n");
  put(out, "\nsoma:\n\n");
  // Width 37 puts the value under the length heading: a section line fills 4 + 7 + 1 + 7 + 1 + 9 +
  // 1 + 7 = 37 columns. The x of a point has width 45, which ends under its own heading 8 columns
  // further right.
  std::fprintf(out, "%37.5g\n", m.soma_length);
  for (const SomaPoint& p : m.soma_points) {
    std::fprintf(out, "%45.4g %7.4g %7.4g %7.4g\n", p.x, p.y, p.z, p.diam);
  }
  for (const Neurite& neurite : neurites) {
    std::fprintf(out, "\n%s:\n\n", neurite.name.c_str());
    int j = 0;
    for (const Section& section : neurite.sections) {
      std::fprintf(out, "    %7d %7d %9.6g %7.5g\n", j++, section.parent, section.parent_x,
                   section.length);
      for_each_xyzd(section, [&](const XyzdPoint& p) {
        std::fprintf(out, "%45.4g %7.4g %7.4g %7.4g\n", p.x, p.y, p.z, p.diam);
      });
    }
  }
  put(out, "\n\n");
}

void write_lorma_tables(std::FILE* out, const LormaLists& lists) {
  put(out, "\n\n\nTranslation to LORMA syntax:\n\n");
  put(out, "\n\nfcbs args:\n\n");
  put(out, "   first    last    root\n");
  put(out, "   index   index   index\n");
  put(out, "   -----   -----   -----\n");
  // Both ends of a range belong to it, and segment 0 is the soma: `1 4 0` is a branch of segments
  // 1 to 4 that starts on the soma.
  for (const FcbsArg& a : lists.fcbs_args) {
    std::fprintf(out, "%8d %7d %7d\n", a.first, a.last, a.root);
  }
  put(out, "\ndx info:\n\n");
  put(out, "   first    last\n");
  put(out, "   index   index      dx  \n");
  put(out, "   -----   -----   -----\n");
  for (const DxInterval& d : lists.dx_intervals) {
    std::fprintf(out, "%8d %7d %7g\n", d.first, d.last, d.dx);
  }
  put(out, "\ndiam info:\n\n");
  put(out, "   first    last   first    last\n");
  put(out, "   index   index    diam    diam\n");
  put(out, "   -----   -----   -----   -----\n");
  // In a run of several segments the two diameters belong to the end segments, with a linear
  // change between them: 1 to 4 with 1 and 2.5 stands for 1, 1.5, 2 and 2.5.
  for (const DiamInterval& d : lists.diam_intervals) {
    std::fprintf(out, "%8d %7d %7g %7g\n", d.first, d.last, d.first_diam, d.last_diam);
  }
}

// A setting that is not positive stands for its default.
double or_default(double value, double fallback) {
  return value > 0 ? value : fallback;
}

void write_settings(std::FILE* out, const Diagram& d) {
  // Zero is a separation in its own right, so a negative value stands for the default of 2, unlike
  // in or_default.
  std::fprintf(out, "segment separation = %d laser printer pixels\n",
               d.segment_separation < 0 ? 2 : d.segment_separation);
  std::fprintf(out, "branch separation = %g * diam_max (diam_max = %g%s)\n",
               or_default(d.branch_separation, 1), d.diam_max,
               d.show_diameters != 0 ? " microns" : "");
  std::fprintf(out, "scalebar length = %g microns\n", or_default(d.scalebar_length, 100));
  std::fprintf(out, "label height = %g * branch separation\n", or_default(d.label_height, 1.2));
  std::fprintf(out, "description height = %g * vertical extent of viewport\n",
               or_default(d.description_height, 0.02));
  std::fprintf(out, "max tag size = %g * branch separation\n", or_default(d.max_tag_size, 0.9));
  std::fprintf(out, "separation of overlapping tags = %g * tag_size\n", d.tag_separation);
  std::fprintf(out, "connection width = %g * diam_min\n", or_default(d.connection_width, 0.4));
  put(out, "plotting destinations:");
  if (d.destinations == 0) put(out, " (none)");
  if (d.destinations & kToFig) put(out, " fig");
  if (d.destinations & kToGraph) put(out, " graph");
  put(out, "\n\n");
}

void write_segments(std::FILE* out, const Diagram& d) {
  std::fprintf(out, "%d segments:\n\n", d.segment_count);
  put(out,
      "   index       dx     diam  x_start  y_start filled     size  shape   open     size  "
      "shape\n");
  // The count is raised to 0 before the cast, since -1 would become a huge size_t; the smaller of
  // count and table size then keeps the index inside the table.
  const std::size_t count =
      std::min(d.segments.size(), static_cast<std::size_t>(std::max(d.segment_count, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    const DiagramSegment& s = d.segments[i];
    std::fprintf(out, "%8d %8g %8g %8g %8d", static_cast<int>(i), s.dx, s.diam, s.x_start,
                 s.y_start);
    if (s.filled != 0) std::fprintf(out, " %6d %8g %6d", s.filled, s.filled_size, s.filled_shape);
    if (s.open != 0) {
      // The filled tag's fields take 7 + 9 + 7 = 23 columns; blanks of that width keep an open tag
      // under its own headings when there is no filled one.
      if (s.filled == 0) std::fprintf(out, "%23s", "");
      std::fprintf(out, " %6d %8g %6d", s.open, s.open_size, s.open_shape);
    }
    put(out, "\n");
  }
}

void write_branches(std::FILE* out, const Diagram& d) {
  std::fprintf(out, "\n%d branches:\n\n", d.branch_count);
  put(out, "   first     last     root    con_L    con_x        y    lbl_x label\n");
  const std::size_t count =
      std::min(d.branches.size(), static_cast<std::size_t>(std::max(d.branch_count, 0)));
  for (std::size_t k = 0; k < count; ++k) {
    const DiagramBranch& b = d.branches[k];
    // No space is printed before the label: the labels of a built diagram bring their own, as in "
    // 1-4".
    std::fprintf(out, "%8d %8d %8d %8d %8g %8d %8g%s\n", b.first, b.last, b.root, b.con_L, b.con_x,
                 b.y, b.lbl_x, b.label.c_str());
  }
}

// A diagram without branches has no most distal one.
const char* distal_label(const Diagram& d) {
  // The negative test precedes the cast. With no branches the index can still be 0, which then
  // equals the table's size and gets the placeholder.
  if (d.distal_branch < 0 || static_cast<std::size_t>(d.distal_branch) >= d.branches.size() ||
      d.distal_branch >= d.branch_count) {
    return "(none)";
  }
  return d.branches[static_cast<std::size_t>(d.distal_branch)].label.c_str();
}

void write_diagram(std::FILE* out, const Diagram& d) {
  std::fprintf(out, "\n\nschematic diagram from %s\n",
               d.from_digitized != 0 ? "original digitized data" : "translated data");
  std::fprintf(out, "%s\n", d.description.c_str());
  std::fprintf(out, "x: %g-%g um  y: %d-%d  diameters: %g-%g um\n", d.x_min, d.x_max, d.y_min,
               d.y_max, d.diam_min, d.diam_max);
  std::fprintf(out, "most distal branch: %s\n", distal_label(d));
  std::fprintf(out, "labels %s\n", d.show_labels != 0 ? "displayed" : "suppressed");
  std::fprintf(out, "diameters %s\n", d.show_diameters != 0 ? "displayed" : "suppressed");
  write_settings(out, d);
  write_segments(out, d);
  write_branches(out, d);
}

}  // namespace

void write_digitized_data(std::FILE* out, const Morphology& m, const Model& model,
                          const Options& options) {
  Indentation printed;
  write_digitized(out, m, model, options, printed);
}

void write_translation_tables(std::FILE* out, const Morphology& m, const Model& model,
                              const Options& options) {
  // Output in SWC belongs to neither family and gets no tables.
  if (is_kalven_family(options.output_syntax)) {
    write_kalven_tables(out, model.neurites, m);
  } else if (is_lorma_family(options.output_syntax)) {
    write_lorma_tables(out, model.lorma);
  }
  // The error flag stays set once a write fails, so one test covers the prints above. Bytes still
  // in the buffer can fail later, which write_file notices after it closes the stream.
  if (std::ferror(out)) throw RunError{1, "error writing translation to verification file\n"};
}

void write_diagram_listing(std::FILE* out, const Diagram* diagram) {
  if (diagram != nullptr) write_diagram(out, *diagram);
  if (std::ferror(out)) throw RunError{1, "error writing diagrams to verification file\n"};
}

void write_verification_report(std::FILE* out, const Morphology& m, const Model& model,
                               const Options& options, const Diagram* diagram) {
  Indentation printed;
  write_report(out, m, model, options, diagram, printed);
}

std::uint64_t verification_report_size(const Morphology& m, const Model& model,
                                       const Options& options, const Diagram* diagram) {
  Indentation counted{true};
  // Kept in its own statement: the indentation total is complete once written_size has returned,
  // and within a single sum the order of reading the two would be open.
  const std::uint64_t bytes =
      written_size([&](std::FILE* out) { write_report(out, m, model, options, diagram, counted); });
  return bytes + counted.counted;
}

namespace {

RunError refusal(const Options& options, const char* how, std::uint64_t size) {
  return {16,
          format_message("arborix: %s: the report would take %s%llu bytes, more than the "
                         "limit of %llu (--verify-limit=BYTES sets another); it is not "
                         "written\n",
                         options.verify_name.c_str(), how, static_cast<unsigned long long>(size),
                         static_cast<unsigned long long>(options.verify_limit))};
}

}  // namespace

std::optional<RunError> listing_past_limit(const Model& model, const Options& options) {
  // That is 5 * 8 characters, 4 spaces between them and the newline; a change to the row format in
  // write_segments must keep this a lower bound.
  constexpr std::uint64_t kShortestSegmentLine = 45;  // five fields of at least 8 characters
  // A count of zero or less leaves before the cast to unsigned, where a negative one would turn
  // huge.
  if (!is_lorma_family(options.output_syntax) || model.n_segments <= 0) return std::nullopt;
  const std::uint64_t least = static_cast<std::uint64_t>(model.n_segments) * kShortestSegmentLine;
  // For 1,000,000 segments the bound is 45,000,000 bytes. Passing here promises nothing, as tags
  // and the other sections add to it; write_verification_file compares the exact size.
  if (least <= options.verify_limit) return std::nullopt;
  return refusal(options, "at least ", least);
}

void write_verification_file(const Morphology& m, const Model& model, const Options& options,
                             const Diagram* diagram) {
  const std::uint64_t size = verification_report_size(m, model, options, diagram);
  // Thrown before write_file opens anything, so a refused report leaves an older file of that name
  // untouched. A size equal to the limit is still written.
  if (size > options.verify_limit) throw refusal(options, "", size);
  write_file(options.verify_name, false,
             [&](std::FILE* out) { write_verification_report(out, m, model, options, diagram); });
}

}  // namespace arborix
