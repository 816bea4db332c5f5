/*
 * Builds an SVG document as one growing string. Coordinates are rounded to ticks, whole units of
 * the last decimal kept, and printed from integers without trailing zeros. SvgPath collects
 * compact path data in such ticks, and SvgDocument::path later copies it into one or more
 * elements. The SvgDocument constructor writes the header and a white background, the drawing
 * calls append elements in painting order, and finish closes what is open and hands the string
 * over, so it has to come last.
 */
#include "picture/svg.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "util/utf8.h"

namespace arborix {
namespace {

constexpr int kMaxDecimals = 9;

constexpr std::array<std::int64_t, kMaxDecimals + 1> kPow10{
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

int clamp_decimals(int decimals) {
  return decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals;
}

// At a scale of 100 the value 1.2367 becomes 124 ticks. NaN, infinity and a product that overflows
// become 0, and large values stop at kMaxTicks, since llround has no defined result for what does
// not fit its type.
std::int64_t round_to_ticks(double value, double scale) {
  const double scaled = value * scale;
  if (!std::isfinite(scaled)) return 0;
  const auto limit = static_cast<double>(kMaxTicks);
  if (scaled >= limit) return kMaxTicks;
  if (scaled <= -limit) return -kMaxTicks;
  return std::llround(scaled);
}

void append_unsigned(std::string& out, std::uint64_t value) {
  // A 64-bit number has at most 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A whole number of units of the last decimal, written as a decimal fraction.
void append_ticks(std::string& out, std::int64_t ticks, int decimals) {
  if (ticks < 0) out.push_back('-');
  // Negating after the cast to unsigned is defined even for the lowest int64, where negating the
  // signed value would overflow.
  const std::uint64_t magnitude = ticks < 0 ? -static_cast<std::uint64_t>(ticks) : ticks;
  const auto unit = static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(decimals)]);
  append_unsigned(out, magnitude / unit);
  // With 3 decimals, -1050 ticks split into 1 and 50. Stripping the zero leaves 5 in 2 places, and
  // filling the digits from the back restores the leading zero: "-1.05".
  std::uint64_t fraction = magnitude % unit;
  if (fraction == 0) return;
  int places = decimals;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --places;
  }
  out.push_back('.');
  char digits[kMaxDecimals];
  for (int i = places - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out.append(digits, static_cast<std::size_t>(places));
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
  // The clamp has to come first, as decimals indexes kPow10 on the next line.
  decimals = clamp_decimals(decimals);
  append_ticks(out, round_to_ticks(value, static_cast<double>(kPow10[decimals])), decimals);
}

void append_escaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    // Length 0 marks a byte that starts no usable character. One byte is replaced and skipped, so
    // the loop moves on and can pick up at the next one.
    if (length == 0) {
      out.append(kReplacementCharacter);
      text.remove_prefix(1);
      continue;
    }
    switch (text[0]) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&quot;");
        break;
      case '\'':
        out.append("&apos;");
        break;
      default:
        // Copies the whole character, so a multi-byte sequence is not split.
        out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

// scale_ is computed from decimals_, so decimals_ has to stay declared before it in the class.
SvgPath::SvgPath(int decimals)
    : decimals_(clamp_decimals(decimals)), scale_(static_cast<double>(kPow10[decimals_])) {}

std::int64_t SvgPath::ticks(double v) const {
  return round_to_ticks(v, scale_);
}

// Negative numbers bring their own separator.
void SvgPath::append_pair(std::int64_t x, std::int64_t y) {
  append_ticks(data_, x, decimals_);
  // A pair of 5 and -3 is written "5-3", one of 5 and 3 "5 3".
  if (y >= 0) data_.push_back(' ');
  append_ticks(data_, y, decimals_);
}

void SvgPath::move_to(Point2 p) {
  pen_x_ = ticks(p.x);
  pen_y_ = ticks(p.y);
  subpath_start_ = data_.size();
  data_.push_back('M');
  append_pair(pen_x_, pen_y_);
  subpath_has_line_ = false;
}

// Appends a line relative to the pen, so move_to has to come first. With 2 decimals, a move to (1,
// 1) and lines to (2.5, 0) and (2, 3) give "M1 1l1.5-1-0.5 3". The pen is kept in rounded ticks,
// so the differences add up exactly and rounding errors do not build up along a path.
void SvgPath::line_to(Point2 p) {
  const std::int64_t x = ticks(p.x);
  const std::int64_t y = ticks(p.y);
  // A step that rounds to nothing is dropped, but not as the first of a subpath: a zero-length
  // line there can still show as a dot under round caps.
  if (x == pen_x_ && y == pen_y_ && subpath_has_line_) return;
  // A long subpath is broken off and resumed with an absolute move to the pen, which gives
  // SvgDocument::path a place to cut.
  if (subpath_has_line_ && data_.size() - subpath_start_ >= kMaxSubpath) {
    subpath_start_ = data_.size();
    data_.push_back('M');
    append_pair(pen_x_, pen_y_);
    subpath_has_line_ = false;
  }
  if (!subpath_has_line_) {
    data_.push_back('l');
  } else if (x - pen_x_ >= 0) {
    data_.push_back(' ');
  }
  append_pair(x - pen_x_, y - pen_y_);
  pen_x_ = x;
  pen_y_ = y;
  subpath_has_line_ = true;
}

SvgDocument::SvgDocument(double width, double height, const ViewBox& box, int decimals,
                         std::string_view title)
    : decimals_(clamp_decimals(decimals)) {
  // With a box 200 units wide drawn 400 pixels wide this is 0.5. For a width or box without a
  // usable ratio the member keeps its initial value.
  if (width > 0 && box.width > 0 && std::isfinite(box.width / width)) {
    unit_per_px_ = box.width / width;
  }
  out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  open_element("svg");
  attribute("xmlns", "http://www.w3.org/2000/svg");
  attribute("version", "1.1");
  attribute("width", width);
  attribute("height", height);
  out_.append(" viewBox=\"");
  append_fixed(out_, box.x, decimals_);
  out_.push_back(' ');
  append_fixed(out_, box.y, decimals_);
  out_.push_back(' ');
  append_fixed(out_, box.width, decimals_);
  out_.push_back(' ');
  append_fixed(out_, box.height, decimals_);
  out_.append("\">\n<title>");
  append_escaped(out_, title);
  out_.append("</title>\n");
  rect(box, {.fill = "#ffffff"});
}

void SvgDocument::open_element(std::string_view name) {
  out_.push_back('<');
  out_.append(name);
}

void SvgDocument::attribute(std::string_view name, std::string_view value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  append_escaped(out_, value);
  out_.push_back('"');
}

void SvgDocument::attribute(std::string_view name, double value) {
  out_.push_back(' ');
  out_.append(name);
  out_.append("=\"");
  append_fixed(out_, value, decimals_);
  out_.push_back('"');
}

// An empty string or a negative number means unset, and the attribute is left out so that the
// element inherits it from its group. A stroke width of 0 is written, a dash of 0 is not.
void SvgDocument::style(const SvgStyle& s) {
  if (!s.fill.empty()) attribute("fill", s.fill);
  if (!s.stroke.empty()) attribute("stroke", s.stroke);
  if (s.stroke_width >= 0) attribute("stroke-width", s.stroke_width);
  if (!s.linecap.empty()) attribute("stroke-linecap", s.linecap);
  if (!s.linejoin.empty()) attribute("stroke-linejoin", s.linejoin);
  if (s.dash > 0) attribute("stroke-dasharray", s.dash);
  if (!s.font_family.empty()) attribute("font-family", s.font_family);
  if (s.font_size >= 0) attribute("font-size", s.font_size);
  if (!s.font_weight.empty()) attribute("font-weight", s.font_weight);
  if (!s.text_anchor.empty()) attribute("text-anchor", s.text_anchor);
}

void SvgDocument::points_attribute(std::span<const Point2> points) {
  out_.append(" points=\"");
  bool first = true;
  for (const Point2& p : points) {
    if (!first) out_.push_back(' ');
    first = false;
    append_fixed(out_, p.x, decimals_);
    out_.push_back(',');
    append_fixed(out_, p.y, decimals_);
  }
  out_.push_back('"');
}

void SvgDocument::begin_group(const SvgStyle& s) {
  open_element("g");
  style(s);
  out_.append(">\n");
  ++open_groups_;
}

void SvgDocument::end_group() {
  // A surplus call writes nothing, so closing tags never outnumber the opened groups.
  if (open_groups_ == 0) return;
  out_.append("</g>\n");
  --open_groups_;
}

void SvgDocument::line(Point2 a, Point2 b, const SvgStyle& s) {
  open_element("line");
  attribute("x1", a.x);
  attribute("y1", a.y);
  attribute("x2", b.x);
  attribute("y2", b.y);
  style(s);
  out_.append("/>\n");
}

void SvgDocument::polyline(std::span<const Point2> points, const SvgStyle& s) {
  if (points.empty()) return;
  open_element("polyline");
  points_attribute(points);
  style(s);
  out_.append("/>\n");
}

void SvgDocument::polygon(std::span<const Point2> points, const SvgStyle& s) {
  if (points.empty()) return;
  open_element("polygon");
  points_attribute(points);
  style(s);
  out_.append("/>\n");
}

void SvgDocument::circle(Point2 centre, double radius, const SvgStyle& s) {
  open_element("circle");
  attribute("cx", centre.x);
  attribute("cy", centre.y);
  attribute("r", radius);
  style(s);
  out_.append("/>\n");
}

void SvgDocument::ellipse(Point2 centre, double rx, double ry, double degrees, const SvgStyle& s) {
  open_element("ellipse");
  attribute("cx", centre.x);
  attribute("cy", centre.y);
  attribute("rx", rx);
  attribute("ry", ry);
  std::string turn;
  append_fixed(turn, degrees, decimals_);
  // Comparing the printed text catches angles that round to zero: 0.001 degrees at 2 decimals
  // needs no transform.
  if (turn != "0") {
    out_.append(" transform=\"rotate(").append(turn).push_back(' ');
    append_fixed(out_, centre.x, decimals_);
    out_.push_back(' ');
    append_fixed(out_, centre.y, decimals_);
    out_.append(")\"");
  }
  style(s);
  out_.append("/>\n");
}

void SvgDocument::rect(const ViewBox& box, const SvgStyle& s) {
  open_element("rect");
  attribute("x", box.x);
  attribute("y", box.y);
  attribute("width", box.width);
  attribute("height", box.height);
  style(s);
  out_.append("/>\n");
}

// Cut only where a subpath starts, so that every piece begins with an absolute move.
void SvgDocument::path(const SvgPath& p, const SvgStyle& s) {
  const std::string_view data = p.data();
  for (std::size_t from = 0; from < data.size();) {
    std::size_t to = data.size();
    if (to - from > kMaxPathElement) {
      // Looks back from the size limit for the last subpath start. If that is the start of this
      // very piece, the subpath alone exceeds the limit and the piece runs on to the next M or the
      // end, so each round makes progress.
      to = data.rfind('M', from + kMaxPathElement);
      if (to == std::string_view::npos || to <= from) to = data.find('M', from + 1);
      if (to == std::string_view::npos) to = data.size();
    }
    open_element("path");
    // Repeated for each piece, as the pieces are separate elements.
    style(s);
    out_.append(" d=\"");  // digits, signs, points, spaces and M/l only: nothing to escape
    out_.append(data.substr(from, to - from));
    out_.append("\"/>\n");
    from = to;
  }
}

void SvgDocument::text(Point2 at, std::string_view text, const SvgStyle& s) {
  open_element("text");
  // A size in user units is written in pixels and scaled back by the transform: 6 units at 0.5 per
  // pixel become size 12 under scale 0.5. The scale gets 9 decimals whatever the document uses,
  // since an error in it would stretch the whole text. Without a size the text is placed by x and
  // y and inherits its font size.
  if (s.font_size >= 0) {
    out_.append(" transform=\"translate(");
    append_fixed(out_, at.x, decimals_);
    out_.push_back(' ');
    append_fixed(out_, at.y, decimals_);
    out_.append(") scale(");
    append_fixed(out_, unit_per_px_, 9);
    out_.append(")\"");
    SvgStyle in_pixels = s;
    in_pixels.font_size = s.font_size / unit_per_px_;
    style(in_pixels);
  } else {
    attribute("x", at.x);
    attribute("y", at.y);
    style(s);
  }
  out_.push_back('>');
  append_escaped(out_, text);
  out_.append("</text>\n");
}

// Callable only on an rvalue, because the buffer is moved out and the document is spent
// afterwards.
std::string SvgDocument::finish() && {
  while (open_groups_ > 0) end_group();
  out_.append("</svg>\n");
  return std::move(out_);
}

}  // namespace arborix
