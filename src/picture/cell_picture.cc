#include "picture/cell_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <numbers>

#include "picture/figure_parts.h"
#include "picture/palette.h"

namespace arborix {
namespace {

constexpr double kTargetPx = 800.0;  // the cell's longer side
constexpr double kMinFramePx = 360.0;
constexpr double kMinStrokePx = 0.9;
constexpr double kStandInStrokePx = 1.5;
constexpr double kSmallestSide = 1.0;    // um; keeps the scale finite for a point-like cell
constexpr double kEmptyHalfSide = 50.0;  // um; the frame of a cell with nothing to draw

Point2 project(Point3 p, View view) {
  switch (view) {
    case View::xz:
      return {p.x, -p.z};
    case View::yz:
      return {p.y, -p.z};
    case View::xy:
      break;
  }
  return {p.x, -p.y};
}

struct Bounds {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();

  void add(Point2 p, double radius) {
    x0 = std::min(x0, p.x - radius);
    y0 = std::min(y0, p.y - radius);
    x1 = std::max(x1, p.x + radius);
    y1 = std::max(y1, p.y + radius);
  }
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  ViewBox box() const { return {x0, y0, x1 - x0, y1 - y0}; }
};

// The parent of point i when it names an earlier point: only then is there a segment.
int parent_of(const PictureNeurite& n, std::size_t i) {
  const int p = n.points[i].parent;
  return p >= 0 && static_cast<std::size_t>(p) < i ? p : -1;
}

// The stroke of a segment: its diameter, at least the narrowest visible width, rounded to
// a width class. Consecutive points mostly share a diameter, so the last one is kept.
class StrokeClasses {
 public:
  explicit StrokeClasses(double min_width) : min_width_(min_width) {}

  int key(double diam) {
    if (diam != last_diam_) {
      last_diam_ = diam;
      last_key_ = width_key(std::max(diam, min_width_));
    }
    return last_key_;
  }
  double width(double diam) { return width_of_key(key(diam)); }

 private:
  double min_width_;
  double last_diam_ = std::numeric_limits<double>::quiet_NaN();
  int last_key_{};
};

struct Ellipse {
  Point2 centre;
  double rx{};  // along the direction turned by `degrees`
  double ry{};
  double degrees{};
};

struct SomaShapes {
  std::vector<std::vector<Point2>> polygons;
  std::vector<Ellipse> discs;
};

// The part of an axis of unit length that points at the viewer.
double toward_viewer(Point3 axis, View view) {
  switch (view) {
    case View::xz:
      return axis.y;
    case View::yz:
      return axis.x;
    case View::xy:
      break;
  }
  return axis.z;
}

// The projection of the frustum between two cross-sections: its two end discs, seen as
// ellipses, and the band between them.
void add_frustum(SomaShapes& shapes, const PicturePoint& from, const PicturePoint& to, View view) {
  const Point2 a = project(from.at, view);
  const Point2 b = project(to.at, view);
  const double ra = std::max(from.diam, 0.0) / 2;
  const double rb = std::max(to.diam, 0.0) / 2;
  const double length = distance(from.at, to.at);
  const double flat = std::hypot(b.x - a.x, b.y - a.y);
  if (!(length > 0) || !(flat > 1e-9 * length)) {
    shapes.discs.push_back({a, ra, ra, 0.0});
    shapes.discs.push_back({b, rb, rb, 0.0});
    return;
  }
  const Point3 axis{(to.at.x - from.at.x) / length, (to.at.y - from.at.y) / length,
                    (to.at.z - from.at.z) / length};
  const double squeeze = std::abs(toward_viewer(axis, view));
  const double degrees = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi;
  shapes.discs.push_back({a, ra * squeeze, ra, degrees});
  shapes.discs.push_back({b, rb * squeeze, rb, degrees});
  const double nx = -(b.y - a.y) / flat;
  const double ny = (b.x - a.x) / flat;
  shapes.polygons.push_back({{a.x + nx * ra, a.y + ny * ra},
                             {b.x + nx * rb, b.y + ny * rb},
                             {b.x - nx * rb, b.y - ny * rb},
                             {a.x - nx * ra, a.y - ny * ra}});
}

// The outline as traced; the soma points as frusta between linked cross-sections, and a
// point linked to none as a sphere.
SomaShapes soma_shapes(const PictureSoma& soma, View view) {
  SomaShapes shapes;
  if (!soma.outline.empty()) {
    auto& polygon = shapes.polygons.emplace_back();
    for (const Point3& p : soma.outline) polygon.push_back(project(p, view));
  }
  const auto& points = soma.points;
  std::vector<bool> linked(points.size(), false);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const int p = points[i].parent;
    if (p < 0 || static_cast<std::size_t>(p) >= i) continue;
    linked[i] = linked[static_cast<std::size_t>(p)] = true;
    add_frustum(shapes, points[static_cast<std::size_t>(p)], points[i], view);
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (linked[i]) continue;
    const double r = std::max(points[i].diam, 0.0) / 2;
    shapes.discs.push_back({project(points[i].at, view), r, r, 0.0});
  }
  return shapes;
}

void add_soma(Bounds& bounds, const SomaShapes& shapes, double stroke) {
  for (const auto& polygon : shapes.polygons) {
    for (const Point2& p : polygon) bounds.add(p, stroke / 2);
  }
  for (const Ellipse& e : shapes.discs) {
    const double turn = e.degrees * std::numbers::pi / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double half_x = std::hypot(e.rx * c, e.ry * s) + stroke / 2;
    const double half_y = std::hypot(e.rx * s, e.ry * c) + stroke / 2;
    bounds.add({e.centre.x - half_x, e.centre.y - half_y}, 0.0);
    bounds.add({e.centre.x + half_x, e.centre.y + half_y}, 0.0);
  }
}

// Every segment with its round caps; `width` gives the stroke for a diameter.
template <class Width>
void add_neurites(Bounds& bounds, const CellDrawing& drawing, Width&& width) {
  for (const PictureNeurite& n : drawing.neurites) {
    for (std::size_t i = 0; i < n.points.size(); ++i) {
      const int p = parent_of(n, i);
      if (p < 0) continue;
      const double r = width(n.points[i].diam) / 2;
      bounds.add(project(n.points[i].at, drawing.view), r);
      bounds.add(project(n.points[static_cast<std::size_t>(p)].at, drawing.view), r);
    }
  }
}

struct Extent {
  ViewBox cell;
  double unit_per_px = 1.0;
  double min_width{};
};

// The scale follows from the extent at the true diameters; the narrowest stroke from the
// scale; the final extent from the strokes as drawn.
Extent cell_extent(const CellDrawing& drawing, const SomaShapes& soma) {
  Bounds bare;
  add_neurites(bare, drawing, [](double d) { return std::max(d, 0.0); });
  add_soma(bare, soma, 0.0);
  if (bare.empty()) {
    const double h = kEmptyHalfSide;
    return {{-h, -h, 2 * h, 2 * h}, 2 * h / kTargetPx, kMinStrokePx * 2 * h / kTargetPx};
  }
  const ViewBox b = bare.box();
  Extent extent;
  extent.unit_per_px = std::max({b.width, b.height, kSmallestSide}) / kTargetPx;
  extent.min_width = kMinStrokePx * extent.unit_per_px;
  StrokeClasses strokes(extent.min_width);
  Bounds drawn;
  add_neurites(drawn, drawing, [&strokes](double d) { return strokes.width(d); });
  add_soma(drawn, soma, extent.min_width);
  extent.cell = drawn.box();
  return extent;
}

std::vector<CellPart> parts_present(const CellDrawing& drawing) {
  std::vector<CellPart> parts;
  if (!drawing.soma.outline.empty() || !drawing.soma.points.empty()) {
    parts.push_back(CellPart::soma);
  }
  for (const CellPart part : kNeuriteParts) {
    const auto drawn = [part](const PictureNeurite& n) {
      for (std::size_t i = 0; i < n.points.size(); ++i) {
        if (parent_of(n, i) >= 0 && part_of(n.region(i)) == part) return true;
      }
      return false;
    };
    if (std::any_of(drawing.neurites.begin(), drawing.neurites.end(), drawn)) {
      parts.push_back(part);
    }
  }
  return parts;
}

TitleBand title_band(const CellDrawing& drawing) {
  TitleBand band{drawing.title, {}, drawing.info_lines};
  band.note.append(name_of(drawing.view).substr(0, 1))
      .append("-")
      .append(name_of(drawing.view).substr(1, 1))
      .append(" projection");
  return band;
}

KeyRow key_row(const CellDrawing& drawing, const ViewBox& cell) {
  KeyRow row;
  row.bar_length = round_scale_length(std::max(cell.width, cell.height) / 5);
  const std::vector<CellPart> parts = parts_present(drawing);
  row.entries = region_entries(parts, drawing.shade_sections);
  if (drawing.soma.stand_in && !parts.empty() && parts.front() == CellPart::soma) {
    row.entries.front().label = "stand-in soma";
    row.entries.front().dashed = true;
  }
  return row;
}

struct Layout {
  CellLayout frame;
  TitleBand title;
  KeyRow key;
};

Layout make_layout(const CellDrawing& drawing, const SomaShapes& soma) {
  const Extent extent = cell_extent(drawing, soma);
  Layout layout{
      {{}, extent.cell, extent.unit_per_px, extent.min_width, decimals_for(extent.unit_per_px)},
      title_band(drawing),
      key_row(drawing, extent.cell)};
  const double px = extent.unit_per_px;
  const double top_px = kMarginPx + title_band_height_px(layout.title) + kBandGapPx;
  const double bottom_px = kBandGapPx + kKeyRowPx + kMarginPx;
  const double width_px = std::max({extent.cell.width / px + 2 * kMarginPx,
                                    title_band_width_px(layout.title) + 2 * kMarginPx,
                                    key_row_width_px(layout.key, px) + 2 * kMarginPx, kMinFramePx});
  ViewBox& frame = layout.frame.frame;
  frame.width = width_px * px;
  frame.x = extent.cell.x - (frame.width - extent.cell.width) / 2;
  frame.y = extent.cell.y - top_px * px;
  frame.height = extent.cell.height + (top_px + bottom_px) * px;
  return layout;
}

// Segments that continue one another with the same colour and stroke become one subpath of
// the path for that colour and stroke.
struct PathKey {
  unsigned char layer{};  // in kNeuriteParts
  int shade{};
  int width{};  // width_key
  bool tips{};  // round ends of the other shade, as dots
  auto operator<=>(const PathKey&) const = default;
};

using Paths = std::map<PathKey, SvgPath>;

// The segments that end at the points of `shade`, each point's subpath continued by the
// first of its children that has the same stroke.
struct Strokes {
  std::vector<int> next;  // the point whose segment continues this one's subpath; -1: none
  std::vector<std::size_t> starts;
};

// The look of the segment ending at each point: its width class (-1: no segment ends there),
// shade and layer.
struct SegmentLooks {
  std::vector<int> width;
  std::vector<unsigned char> shade;
  std::vector<unsigned char> layer;

  bool same(std::size_t a, std::size_t b) const {
    return width[a] == width[b] && shade[a] == shade[b] && layer[a] == layer[b];
  }
};

Strokes strokes_of(const PictureNeurite& n, const SegmentLooks& looks, unsigned char which) {
  Strokes s{std::vector<int>(n.points.size(), -1), {}};
  for (std::size_t i = 0; i < n.points.size(); ++i) {
    if (looks.width[i] < 0 || looks.shade[i] != which) continue;
    const auto parent = static_cast<std::size_t>(n.points[i].parent);
    if (looks.same(parent, i) && s.next[parent] < 0) {
      s.next[parent] = static_cast<int>(i);
    } else {
      s.starts.push_back(i);
    }
  }
  return s;
}

void add_strokes(const PictureNeurite& n, const Strokes& s, PathKey key, const SegmentLooks& looks,
                 const CellDrawing& drawing, int decimals, Paths& paths) {
  for (const std::size_t start : s.starts) {
    key.width = looks.width[start];
    key.layer = looks.layer[start];
    SvgPath& path = paths.try_emplace(key, decimals).first->second;
    const auto from = static_cast<std::size_t>(n.points[start].parent);
    path.move_to(project(n.points[from].at, drawing.view));
    for (int j = static_cast<int>(start); j >= 0; j = s.next[static_cast<std::size_t>(j)]) {
      path.line_to(project(n.points[static_cast<std::size_t>(j)].at, drawing.view));
    }
  }
}

// Every segment of the other shade that ends where nothing goes on gets its round end as a
// dot, which its butt cap leaves out.
void add_tips(const PictureNeurite& n, const SegmentLooks& looks, const CellDrawing& drawing,
              int decimals, Paths& paths) {
  std::vector<bool> continued(n.points.size(), false);
  for (std::size_t i = 0; i < n.points.size(); ++i) {
    if (looks.width[i] >= 0) continued[static_cast<std::size_t>(n.points[i].parent)] = true;
  }
  for (std::size_t i = 0; i < n.points.size(); ++i) {
    if (looks.width[i] < 0 || looks.shade[i] == 0 || continued[i]) continue;
    const PathKey key{looks.layer[i], 1, looks.width[i], true};
    SvgPath& path = paths.try_emplace(key, decimals).first->second;
    const Point2 tip = project(n.points[i].at, drawing.view);
    path.move_to(tip);
    path.line_to(tip);
  }
}

// With shading, the base shade is drawn with round caps first, then the other shade over it
// with butt caps: each shade ends exactly where its section does, and the round caps of
// the base shade fill the outer corner wherever the shade changes at a bend.
void add_neurite_paths(const PictureNeurite& n, const CellDrawing& drawing, double min_width,
                       int decimals, Paths& paths) {
  const std::size_t count = n.points.size();
  SegmentLooks looks{std::vector<int>(count, -1), std::vector<unsigned char>(count, 0),
                     std::vector<unsigned char>(count, 0)};
  StrokeClasses strokes(min_width);
  for (std::size_t i = 0; i < count; ++i) {
    const int p = parent_of(n, i);
    if (p < 0) continue;
    const auto parent = static_cast<std::size_t>(p);
    if (drawing.shade_sections && looks.width[parent] >= 0) {
      const bool same = n.points[i].section == n.points[parent].section;
      looks.shade[i] =
          same ? looks.shade[parent] : static_cast<unsigned char>(1 - looks.shade[parent]);
    }
    looks.width[i] = strokes.key(n.points[i].diam);
    looks.layer[i] = static_cast<unsigned char>(
        std::find(kNeuriteParts.begin(), kNeuriteParts.end(), part_of(n.region(i))) -
        kNeuriteParts.begin());
  }
  add_strokes(n, strokes_of(n, looks, 0), {0, 0, 0}, looks, drawing, decimals, paths);
  if (!drawing.shade_sections) return;
  add_strokes(n, strokes_of(n, looks, 1), {0, 1, 0}, looks, drawing, decimals, paths);
  add_tips(n, looks, drawing, decimals, paths);
}

void draw_neurites(SvgDocument& doc, const CellDrawing& drawing, double min_width) {
  Paths paths;
  for (const PictureNeurite& n : drawing.neurites) {
    add_neurite_paths(n, drawing, min_width, doc.decimals(), paths);
  }
  if (paths.empty()) return;
  doc.begin_group({.fill = "none", .linecap = "round", .linejoin = "round"});
  for (const auto& [key, path] : paths) {
    doc.path(path, {.stroke = colour_of(kNeuriteParts[key.layer], key.shade),
                    .stroke_width = width_of_key(key.width),
                    .linecap = key.shade == 0 || key.tips ? "" : "butt"});
  }
  doc.end_group();
}

// A stand-in soma is only outlined, dashed, so that nobody takes it for a traced one.
void draw_soma(SvgDocument& doc, const SomaShapes& shapes, bool stand_in, double stroke,
               double unit_per_px) {
  if (shapes.polygons.empty() && shapes.discs.empty()) return;
  const std::string_view colour = colour_of(CellPart::soma);
  if (stand_in) {
    doc.begin_group({.fill = "none",
                     .stroke = colour,
                     .stroke_width = std::max(stroke, kStandInStrokePx * unit_per_px),
                     .linejoin = "round",
                     .dash = kDashPx * unit_per_px});
  } else {
    doc.begin_group(
        {.fill = colour, .stroke = colour, .stroke_width = stroke, .linejoin = "round"});
  }
  for (const auto& polygon : shapes.polygons) doc.polygon(polygon, {});
  const double step = std::pow(10.0, -doc.decimals());
  for (const Ellipse& e : shapes.discs) {
    if (e.rx < step / 2 || e.ry < step / 2) continue;  // seen edge on: the band covers it
    if (std::abs(e.rx - e.ry) < step / 2) {            // a circle, once written
      doc.circle(e.centre, e.rx, {});
    } else {
      doc.ellipse(e.centre, e.rx, e.ry, e.degrees, {});
    }
  }
  doc.end_group();
}

}  // namespace

CellLayout layout_cell(const CellDrawing& drawing) {
  return make_layout(drawing, soma_shapes(drawing.soma, drawing.view)).frame;
}

std::string draw_cell(const CellDrawing& drawing) {
  const SomaShapes soma = soma_shapes(drawing.soma, drawing.view);
  const Layout layout = make_layout(drawing, soma);
  const CellLayout& f = layout.frame;
  const double px = f.unit_per_px;
  SvgDocument doc(f.frame.width / px, f.frame.height / px, f.frame, f.decimals, drawing.title);
  const double left = f.frame.x + kMarginPx * px;
  const double right = f.frame.x + f.frame.width - kMarginPx * px;
  doc.begin_group({.font_family = kFontFamily});
  draw_title_band(doc, layout.title, {left, f.frame.y + kMarginPx * px}, right, px);
  draw_key_row(doc, layout.key, left, right, f.cell.y + f.cell.height + kBandGapPx * px, px);
  doc.end_group();
  draw_neurites(doc, drawing, f.min_width);
  draw_soma(doc, soma, drawing.soma.stand_in, f.min_width, px);
  return std::move(doc).finish();
}

}  // namespace arborix
