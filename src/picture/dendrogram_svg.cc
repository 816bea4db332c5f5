/*
 * Turns the lines, connectors and labels of one dendrogram into an SVG document with a title band
 * above the diagram and a key below it. The rows in use are collected first; the scale follows
 * from their number and from the extent and diameters of the data, and the layout of bands and
 * frame follows from the scale. Drawing then reuses the same rows and layout, joins pieces into
 * runs and writes them grouped by look. Positions are in user units, so sizes chosen in pixels are
 * multiplied by unit_per_px on the way out.
 */
#include "picture/dendrogram_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "picture/figure_parts.h"
#include "picture/palette.h"

namespace arborix {
namespace {

// Spans the data's x range alone; margins and label text come on top, so the document is wider
// than this.
constexpr double kTargetWidthPx = 760.0;
constexpr double kTargetHeightPx = 560.0;
constexpr double kMinFramePx = 360.0;
constexpr double kMinPitchPx = 3.0;
constexpr double kMaxPitchPx = 16.0;
constexpr double kMaxHeightPx = 30000.0;  // common renderers stop at 32767 pixels
constexpr double kMaxThickness = 0.75;    // of the row pitch
constexpr double kMaxPxPerUm = 4.0;       // of diameter
constexpr double kMinThicknessPx = 1.0;
constexpr double kConnectorPx = 1.0;
constexpr double kLabelMinPitchPx = 9.0;
constexpr double kLabelPx = 10.0;
constexpr double kLabelGapPx = 3.0;
// Keeps unit_per_px above zero when every x is the same or nothing is given, since the layout
// divides by it.
constexpr double kSmallestSpan = 1.0;  // um

// Each row in use, in order; a row's place among them sets its height.
class Rows {
 public:
  explicit Rows(const DendrogramDrawing& d) {
    for (const DendrogramLine& l : d.lines) rows_.push_back(l.row);
    for (const DendrogramConnector& c : d.connectors) {
      // A connector that draws nothing must not claim a row, or it would leave an empty line in
      // the diagram.
      if (c.row_from == c.row_to) continue;
      rows_.push_back(c.row_from);
      rows_.push_back(c.row_to);
    }
    for (const DendrogramLabel& l : d.labels) rows_.push_back(l.row);
    std::sort(rows_.begin(), rows_.end());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
  }
  // At least 1, so that an empty drawing keeps one row of height and the pitch never divides by
  // zero.
  std::size_t count() const { return std::max<std::size_t>(rows_.size(), 1); }
  // The row must be one the constructor collected; for another the result is the place of the next
  // higher row. With rows 8, 12 and 16 in use, row 12 gives 1.
  double place(int row) const {
    return static_cast<double>(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
  }

 private:
  std::vector<int> rows_;
};

CellPart part_of_region(const DendrogramDrawing& d, const std::optional<NeuriteType>& region) {
  return part_of(region.value_or(d.type));
}

// The regions of the lines and of the connectors that draw something, as first met.
std::vector<CellPart> parts_drawn(const DendrogramDrawing& d) {
  std::vector<CellPart> parts;
  const auto add = [&](const std::optional<NeuriteType>& region) {
    const CellPart part = part_of_region(d, region);
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  };
  for (const DendrogramLine& l : d.lines) add(l.region);
  for (const DendrogramConnector& c : d.connectors) {
    if (c.row_from != c.row_to) add(c.region);
  }
  return parts;
}

// The conversions between data, pixels and user units. Across, a micrometre is one user unit;
// diameters have their own scale, so thickness can't be measured against the scale bar.
struct Scale {
  double unit_per_px = 1.0;
  double pitch_px = kMaxPitchPx;
  double px_per_um_diam = kMaxPxPerUm;
  double label_px{};  // no labels when 0
  double x_min{};
  double x_max{};
  double max_diam{};
  CellPart widest = CellPart::dendrite;  // the region of a line of max_diam

  // The floor keeps very thin branches visible, and a negative diameter counts as 0.
  double thickness_px(double diam) const {
    return std::max(kMinThicknessPx, std::max(diam, 0.0) * px_per_um_diam);
  }
  int width_class(double diam) const { return width_key(thickness_px(diam)); }
};

Scale make_scale(const DendrogramDrawing& d, const Rows& rows) {
  Scale s;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const auto add = [&](double x) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  };
  for (const DendrogramLine& l : d.lines) {
    add(l.x_start);
    add(l.x_end);
    // Strictly greater, so the first of several equally wide lines gives the key its colour.
    if (l.diam > s.max_diam) {
      s.max_diam = l.diam;
      s.widest = part_of_region(d, l.region);
    }
  }
  for (const DendrogramConnector& c : d.connectors) add(c.x);
  for (const DendrogramLabel& l : d.labels) add(l.x);
  // With nothing added, lo is still infinite and above hi; both become 0.
  if (!(lo <= hi)) lo = hi = 0.0;
  s.x_min = lo;
  s.x_max = hi;
  s.unit_per_px = std::max(hi - lo, kSmallestSpan) / kTargetWidthPx;
  const auto row_count = static_cast<double>(rows.count());
  // 20 rows would get 28 px each and are held to 16; 100 rows get 5.6; 1000 rows are raised from
  // 0.56 to 3. Beyond 10000 rows the height limit wins over the minimum pitch: 20000 rows get 1.5
  // px.
  s.pitch_px = std::min(std::clamp(kTargetHeightPx / row_count, kMinPitchPx, kMaxPitchPx),
                        kMaxHeightPx / row_count);
  if (s.max_diam > 0) {
    // The widest line fills three quarters of its row unless that magnifies too much. At a pitch
    // of 16 px, a maximum of 10 um gives 1.2 px per um, while 2 um would give 6 and is held to 4.
    s.px_per_um_diam = std::min(kMaxThickness * s.pitch_px / s.max_diam, kMaxPxPerUm);
  }
  // Up to 62 rows leave the 9 px that labels need. The text then grows from 7.2 px to its full 10
  // px at a pitch of 12.5.
  if (s.pitch_px >= kLabelMinPitchPx) s.label_px = std::min(kLabelPx, 0.8 * s.pitch_px);
  return s;
}

// The right edge including label text, whose pixel width is converted to user units. Hidden labels
// take no room.
double labels_right(const DendrogramDrawing& d, const Scale& s) {
  double right = s.x_max;
  if (s.label_px <= 0) return right;
  for (const DendrogramLabel& l : d.labels) {
    right = std::max(right, l.x + (kLabelGapPx + text_width(l.text, s.label_px)) * s.unit_per_px);
  }
  return right;
}

// The diameter entry in the colour of a line that thick.
KeyRow key_row(const DendrogramDrawing& d, const Scale& s, const std::vector<CellPart>& parts) {
  KeyRow row;
  row.bar_length = round_scale_length((s.x_max - s.x_min) / 5);
  if (parts.size() > 1 || (parts.size() == 1 && parts.front() != part_of(d.type))) {
    row.entries = region_entries(parts, false);
  }
  // The sample's thickness comes from the same function as the lines, so the two can be compared
  // directly.
  if (s.max_diam > 0) {
    const double diam = round_scale_length(s.max_diam);
    row.entries.push_back({std::string(colour_of(s.widest)),
                           {},
                           length_label(diam) + " diameter",
                           s.thickness_px(diam)});
  }
  return row;
}

struct Layout {
  DendrogramLayout frame;
  Scale scale;
  std::vector<CellPart> parts;
  TitleBand title;
  KeyRow key;
};

// Puts y = 0 at the top of the diagram, so the title band lies at negative y. The bands are summed
// in pixels here and must match the positions draw_dendrogram gives them.
Layout make_layout(const DendrogramDrawing& d, const Rows& rows) {
  Layout layout;
  layout.scale = make_scale(d, rows);
  const Scale& s = layout.scale;
  const double px = s.unit_per_px;
  layout.parts = parts_drawn(d);
  layout.title = {dendrogram_title(d), {}, d.info_lines};
  layout.key = key_row(d, s, layout.parts);
  DendrogramLayout& f = layout.frame;
  f.unit_per_px = px;
  f.row_pitch = s.pitch_px * px;
  const double rows_height = static_cast<double>(rows.count()) * f.row_pitch;
  f.diagram = {s.x_min, 0.0, labels_right(d, s) - s.x_min, rows_height};
  f.row_top = f.row_pitch / 2;
  const double top_px = kMarginPx + title_band_height_px(layout.title) + kBandGapPx;
  const double bottom_px = kBandGapPx + kKeyRowPx + kMarginPx;
  // The widest of diagram, title and key decides; the diagram stays at the left margin and spare
  // width falls to its right.
  const double width_px = std::max({f.diagram.width / px + 2 * kMarginPx,
                                    title_band_width_px(layout.title) + 2 * kMarginPx,
                                    key_row_width_px(layout.key, px) + 2 * kMarginPx, kMinFramePx});
  f.frame.width = width_px * px;
  f.frame.x = f.diagram.x - kMarginPx * px;
  f.frame.y = -top_px * px;
  f.frame.height = rows_height + (top_px + bottom_px) * px;
  return layout;
}

// The look of a run, in the order the paths are drawn: thinner ones first.
using Look = std::pair<int, CellPart>;  // width_class, region

struct Run {
  double x_start;
  double x_end;
  int row;
  Look look;
};

// Consecutive pieces on one row that meet end to start with the same thickness and region
// become one run. Where runs of two looks meet, the one drawn first goes on half a pixel
// under the other: butt ends that merely touch leave a pale seam in anti-aliased renderings.
std::vector<Run> runs_of(const DendrogramDrawing& d, const Scale& s) {
  std::vector<Run> runs;
  // Relative to the span, so rounding in summed lengths doesn't split a run.
  const double touching = 1e-9 * std::max(1.0, s.x_max - s.x_min);
  const double overlap = 0.5 * s.unit_per_px;
  for (const DendrogramLine& l : d.lines) {
    const Look look{s.width_class(l.diam), part_of_region(d, l.region)};
    if (!runs.empty() && runs.back().row == l.row &&
        std::abs(l.x_start - runs.back().x_end) <= touching) {
      Run& before = runs.back();
      if (before.look == look) {
        before.x_end = l.x_end;
        continue;
      }
      // With a pixel of 2 um, a thin run ending at 100 where a thick one starts is extended to
      // 101. In the opposite order the thin run starts at 99 instead.
      const bool under = before.look < look;
      if (under) before.x_end += overlap;
      runs.push_back({under ? l.x_start : l.x_start - overlap, l.x_end, l.row, look});
      continue;
    }
    runs.push_back({l.x_start, l.x_end, l.row, look});
  }
  return runs;
}

// One path for each look and one for the connectors of each region, the stroke colour on
// the group where a single region is drawn.
void draw_lines(SvgDocument& doc, const DendrogramDrawing& d, const Rows& rows,
                const DendrogramLayout& f, const Scale& s, const std::vector<CellPart>& parts) {
  // The map's order is the drawing order that runs_of relies on when it chooses which end to
  // extend.
  std::map<Look, SvgPath> paths;
  const auto y_of = [&](int row) { return f.row_top + rows.place(row) * f.row_pitch; };
  for (const Run& run : runs_of(d, s)) {
    SvgPath& path = paths.try_emplace(run.look, doc.decimals()).first->second;
    path.move_to({run.x_start, y_of(run.row)});
    path.line_to({run.x_end, y_of(run.row)});
  }
  std::map<CellPart, SvgPath> connectors;
  for (const DendrogramConnector& c : d.connectors) {
    // Skipped as in Rows, which may not hold this row.
    if (c.row_from == c.row_to) continue;
    SvgPath& path =
        connectors.try_emplace(part_of_region(d, c.region), doc.decimals()).first->second;
    path.move_to({c.x, y_of(c.row_from)});
    path.line_to({c.x, y_of(c.row_to)});
  }
  const bool one_colour = parts.size() <= 1;
  const auto stroke = [&](CellPart part) {
    return one_colour ? std::string_view{} : colour_of(part);
  };
  doc.begin_group({.fill = "none",
                   .stroke = one_colour ? colour_of(parts.empty() ? part_of(d.type) : parts[0])
                                        : std::string_view{},
                   .linecap = "butt"});
  // Connectors go first, so the branch lines cover their ends.
  for (const auto& [part, path] : connectors) {
    doc.path(path, {.stroke = stroke(part), .stroke_width = kConnectorPx * s.unit_per_px});
  }
  for (const auto& [look, path] : paths) {
    doc.path(path, {.stroke = stroke(look.second),
                    .stroke_width = width_of_key(look.first) * s.unit_per_px});
  }
  doc.end_group();
  if (s.label_px <= 0 || d.labels.empty()) return;
  doc.begin_group({.fill = "#555555"});
  for (const DendrogramLabel& l : d.labels) {
    // SVG places text by its baseline; lowering it by 0.35 of the font size centres the text
    // roughly on its row.
    doc.text({l.x + kLabelGapPx * s.unit_per_px, y_of(l.row) + 0.35 * s.label_px * s.unit_per_px},
             l.text, {.font_size = s.label_px * s.unit_per_px});
  }
  doc.end_group();
}

}  // namespace

std::string dendrogram_title(const DendrogramDrawing& d) {
  std::string title = "Neurite " + std::to_string(d.neurite_number) + ": ";
  title.append(label_of(part_of(d.type))).append(", total length ");
  // Rounded to a tenth: 1234.56 becomes 1234.6.
  title.append(length_label(std::round(d.total_length * 10) / 10));
  return title;
}

DendrogramLayout layout_dendrogram(const DendrogramDrawing& drawing) {
  return make_layout(drawing, Rows(drawing)).frame;
}

std::string draw_dendrogram(const DendrogramDrawing& d) {
  const Rows rows(d);
  const Layout layout = make_layout(d, rows);
  const DendrogramLayout& f = layout.frame;
  const double px = f.unit_per_px;
  // The size is given in pixels and the view box in user units; their ratio is unit_per_px in both
  // directions, so nothing is distorted.
  SvgDocument doc(f.frame.width / px, f.frame.height / px, f.frame, decimals_for(px),
                  layout.title.title);
  const double left = f.frame.x + kMarginPx * px;
  const double right = f.frame.x + f.frame.width - kMarginPx * px;
  doc.begin_group({.font_family = kFontFamily});
  draw_title_band(doc, layout.title, {left, f.frame.y + kMarginPx * px}, right, px);
  draw_key_row(doc, layout.key, left, right, f.diagram.y + f.diagram.height + kBandGapPx * px, px);
  draw_lines(doc, d, rows, f, layout.scale, layout.parts);
  doc.end_group();
  return std::move(doc).finish();
}

}  // namespace arborix
