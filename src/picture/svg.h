// A small SVG writer: one self-contained document in a string, no scripts, no external
// references, every number rounded to a fixed number of decimals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace arborix {

// A point in the document's user units, y pointing down.
struct Point2 {
  double x{};
  double y{};
};

struct ViewBox {
  double x{};
  double y{};
  double width{};
  double height{};
};

// Presentation attributes of an element or group. An empty text or a negative number leaves
// the attribute out, so that it is inherited.
struct SvgStyle {
  std::string_view fill{};
  std::string_view stroke{};
  double stroke_width = -1.0;
  std::string_view linecap{};
  std::string_view linejoin{};
  double dash = -1.0;  // a dashed stroke: dashes and gaps of this length
  std::string_view font_family{};
  double font_size = -1.0;
  std::string_view font_weight{};
  std::string_view text_anchor{};
};

// Numbers beyond this many units of the last decimal are clamped to it: far past any cell,
// and the rounded value still fits an integer.
constexpr std::int64_t kMaxTicks = 1'000'000'000'000'000;

// `value` rounded to `decimals` places (0 to 9, half away from zero), without an exponent or
// trailing zeros: "12.5", "-0.05", "3". Zero is "0", never "-0"; a value that is not finite
// counts as zero.
void append_fixed(std::string& out, double value, int decimals);

// `text` as XML character data or attribute value: & < > " ' become entities, and bytes that
// XML cannot hold (control characters, broken UTF-8) become U+FFFD.
void append_escaped(std::string& out, std::string_view text);

// XML parsers refuse attribute values beyond some size (libxml2: 10,000,000 bytes), and
// libxml2 stops with "Huge input lookup" once elements of some 60 kB or more add up to
// 10 MB, so a long subpath goes on as a new one from the same point once it holds this many
// bytes, and a document writes a long path as several elements, each of at most
// kMaxPathElement bytes of data.
constexpr std::size_t kMaxSubpath = 16'000;
constexpr std::size_t kMaxPathElement = 32'000;

// Path data from points rounded once to the document's decimals: each subpath starts with
// an absolute move, then lines relative to the rounded pen, so no rounding error
// accumulates. A line that rounds to no movement is left out, except as the first of its
// subpath, where it keeps a dot with round caps visible.
class SvgPath {
 public:
  explicit SvgPath(int decimals);

  void move_to(Point2 p);
  void line_to(Point2 p);

  bool empty() const { return data_.empty(); }
  const std::string& data() const { return data_; }

 private:
  std::int64_t ticks(double v) const;
  void append_pair(std::int64_t x, std::int64_t y);

  std::string data_;
  int decimals_;
  double scale_;
  std::int64_t pen_x_{};
  std::int64_t pen_y_{};
  std::size_t subpath_start_{};
  bool subpath_has_line_{};
};

class SvgDocument {
 public:
  // Starts the document: `width` x `height` pixels showing `box` in user units, coordinates
  // rounded to `decimals` places, `title` as its accessible name, and a white background.
  SvgDocument(double width, double height, const ViewBox& box, int decimals,
              std::string_view title);

  void begin_group(const SvgStyle& style);
  void end_group();

  void line(Point2 a, Point2 b, const SvgStyle& style);
  void polyline(std::span<const Point2> points, const SvgStyle& style);
  void polygon(std::span<const Point2> points, const SvgStyle& style);
  void circle(Point2 centre, double radius, const SvgStyle& style);
  // Semi-axes rx and ry, turned by `degrees` (clockwise on the page, as y points down).
  void ellipse(Point2 centre, double rx, double ry, double degrees, const SvgStyle& style);
  void rect(const ViewBox& box, const SvgStyle& style);
  void path(const SvgPath& path, const SvgStyle& style);
  // `at` is the baseline's anchor point. Text with a font size of its own is set in pixels
  // of the rendered figure, scaled into place: renderers lay text out at its nominal size,
  // and at a fraction of a unit (a drawing of a few micrometres) the glyphs come out garbled.
  void text(Point2 at, std::string_view text, const SvgStyle& style);

  int decimals() const { return decimals_; }

  // Closes the open groups and the document and hands over its bytes.
  std::string finish() &&;

 private:
  void open_element(std::string_view name);
  void attribute(std::string_view name, std::string_view value);
  void attribute(std::string_view name, double value);
  void style(const SvgStyle& style);
  void points_attribute(std::span<const Point2> points);

  std::string out_;
  int decimals_;
  double unit_per_px_ = 1.0;
  int open_groups_{};
};

}  // namespace arborix
