/*
 * Measures and draws the text, keys and scale bar around a drawing. The measuring functions answer
 * in pixels, so the size of a figure can be worked out before anything is drawn; the draw
 * functions multiply the same pixel constants by unit_per_px and write into an SvgDocument in user
 * units. Both sides lean on text_width and the same gaps, so a spacing changed in one has to
 * change in the other. The number helpers among them pick decimals, group stroke widths under
 * integer keys and choose round bar lengths. Nothing here keeps state between calls.
 */
#include "picture/figure_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace arborix {
namespace {

constexpr double kSwatchPx = 22.0;
constexpr double kSwatchGapPx = 5.0;  // swatch to its label
constexpr double kEntryGapPx = 16.0;  // between entries
constexpr double kBarLabelGapPx = 6.0;
constexpr double kBarToKeyPx = 28.0;
constexpr double kBarThicknessPx = 3.0;

// Em widths of DejaVu Sans, the widest of the faces named, rounded up by character class.
double char_em(unsigned char c) {
  if (c >= 0x80) return c >= 0xC0 ? 0.65 : 0.0;  // one per UTF-8 sequence
  if (c == ' ') return 0.32;
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@') return 0.98;
  if (c >= 'A' && c <= 'Z') return 0.74;
  if (c == 'i' || c == 'j' || c == 'l' || c == '.' || c == ',' || c == ':' || c == ';' ||
      c == '\'' || c == '|' || c == '!') {
    return 0.34;
  }
  if (c == 'f' || c == 't' || c == 'r' || c == '(' || c == ')' || c == '-' || c == '/') return 0.45;
  return 0.64;
}

double entry_width_px(const KeyEntry& e) {
  return kSwatchPx + kSwatchGapPx + text_width(e.label, kTextPx);
}

double entries_width_px(const std::vector<KeyEntry>& entries) {
  double width = 0.0;
  for (const KeyEntry& e : entries) width += entry_width_px(e);
  if (!entries.empty()) width += kEntryGapPx * static_cast<double>(entries.size() - 1);
  return width;
}

SvgStyle text_style(double size, double unit_per_px, std::string_view anchor = {}) {
  return {.fill = "#000000", .font_size = size * unit_per_px, .text_anchor = anchor};
}

constexpr int kMinDecimals = 2;
constexpr int kMaxDecimals = 6;
// 10^-30 to 10^30: stroke widths far beyond either end share the end keys.
constexpr std::array<double, 61> kPowers = [] {
  std::array<double, 61> powers{};
  double up = 1.0;
  // Index 30 holds 1, index 29 a tenth and index 31 ten. width_key searches this table and needs
  // it ascending; width_of_key needs the same indices to undo a key.
  for (std::size_t k = 0; k <= 30; ++k) {
    powers[30 + k] = up;
    powers[30 - k] = 1.0 / up;
    up *= 10.0;
  }
  return powers;
}();

}  // namespace

int decimals_for(double unit_per_px) {
  // The negated comparison also catches NaN, which a plain test for zero or less would let
  // through.
  if (!(unit_per_px > 0) || !std::isfinite(unit_per_px)) return kMinDecimals;
  // At 0.01 units per pixel a quarter of a pixel is 0.0025, the logarithm gives 2.6 and the
  // ceiling 3 decimals. At 1 unit per pixel it gives 1, raised to the minimum of 2.
  const int needed = static_cast<int>(std::ceil(-std::log10(unit_per_px / 4)));
  return std::clamp(needed, kMinDecimals, kMaxDecimals);
}

// A key is 100 times an index into kPowers plus a mantissa from 10 to 99. For 1.234 the first
// larger power is 10 at index 31, so the unit is 0.1 at index 29, the mantissa 12 and the key
// 2912, which width_of_key turns back into 1.2.
int width_key(double width) {
  if (!(width > 0) || !std::isfinite(width)) return 0;
  if (width >= kPowers.back()) return static_cast<int>(kPowers.size() - 2) * 100 + 99;
  // kPowers[above] is the first power of ten beyond the width; the mantissa counts in
  // hundredths of it.
  const auto above = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(
      std::upper_bound(kPowers.begin(), kPowers.end(), width) - kPowers.begin(), 2,
      static_cast<std::ptrdiff_t>(kPowers.size() - 1)));
  // The lower clamp of 2 above keeps this unsigned subtraction from wrapping for widths below the
  // table.
  std::size_t unit = above - 2;
  long mantissa = std::lround(width / kPowers[unit]);
  // A width of 9.96 rounds to 100 tenths, which would spill into the hundreds of the key; it
  // becomes 10 whole units instead, key 3010.
  if (mantissa >= 100 && unit + 3 < kPowers.size()) {  // rounded up to the power itself
    mantissa = 10;
    ++unit;
  }
  return static_cast<int>(unit) * 100 + static_cast<int>(std::clamp(mantissa, 10L, 99L));
}

double width_of_key(int key) {
  if (key <= 0) return 0.0;
  return (key % 100) * kPowers[static_cast<std::size_t>(key / 100)];
}

double round_scale_length(double about) {
  if (!(about > 0) || !std::isfinite(about)) return 1.0;
  // For 70 the power is 10 and the mantissa 7, which gives 50; for 300 they are 100 and 3, which
  // gives 200.
  const double power = std::pow(10.0, std::floor(std::log10(about)));
  const double mantissa = about / power;
  // The power itself can land a hair above `about` after rounding; mantissa < 1 then.
  if (mantissa < 1.0) return power / 2;
  return mantissa >= 5.0 ? 5 * power : mantissa >= 2.0 ? 2 * power : power;
}

std::string length_label(double um) {
  std::string label;
  // append_fixed drops trailing zeros, so six decimals still print 100 as "100".
  append_fixed(label, um, 6);
  label.append(" \xC2\xB5m");
  return label;
}

double text_width(std::string_view text, double font_size) {
  double em = 0.0;
  // "100 µm" adds up to 3.87 em, or 46.4 pixels at size 12: the two bytes of the micro sign count
  // 0.65 and 0.
  for (const char c : text) em += char_em(static_cast<unsigned char>(c));
  return em * font_size;
}

double title_band_height_px(const TitleBand& band) {
  return kTitlePx + kLinePx * static_cast<double>(band.lines.size());
}

double title_band_width_px(const TitleBand& band) {
  double width = text_width(band.title, kTitlePx) * 1.08;  // bold
  // The note stands on the title's line, so their widths add up with two margins between them,
  // while the info lines only compete for the maximum.
  if (!band.note.empty()) width += 2 * kMarginPx + text_width(band.note, kTextPx);
  for (const std::string& line : band.lines) width = std::max(width, text_width(line, kTextPx));
  return width;
}

void draw_title_band(SvgDocument& doc, const TitleBand& band, Point2 top_left, double right,
                     double unit_per_px) {
  const double px = unit_per_px;
  // SVG places text by its baseline, not its top, hence the step down from the corner.
  double baseline = top_left.y + 0.8 * kTitlePx * px;
  SvgStyle title = text_style(kTitlePx, px);
  title.font_weight = "bold";
  doc.text({top_left.x, baseline}, band.title, title);
  if (!band.note.empty()) {
    SvgStyle note = text_style(kTextPx, px, "end");
    note.fill = "#555555";
    doc.text({right, baseline}, band.note, note);
  }
  for (const std::string& line : band.lines) {
    baseline += kLinePx * px;
    doc.text({top_left.x, baseline}, line, text_style(kTextPx, px));
  }
}

double key_row_width_px(const KeyRow& row, double unit_per_px) {
  double width = entries_width_px(row.entries);
  if (row.bar_length > 0) {
    // The bar is given in user units: 100 of them at 0.5 per pixel take 200 pixels.
    width += row.bar_length / unit_per_px + kBarLabelGapPx +
             text_width(length_label(row.bar_length), kTextPx);
    if (!row.entries.empty()) width += kBarToKeyPx;
  }
  return width;
}

std::vector<KeyEntry> region_entries(const std::vector<CellPart>& drawn, bool shaded) {
  std::vector<KeyEntry> entries;
  const auto add = [&](CellPart part) {
    // The calls below fix the order of the entries, so neither the order of `drawn` nor a
    // duplicate in it shows in the key.
    if (std::find(drawn.begin(), drawn.end(), part) == drawn.end()) return;
    KeyEntry& e = entries.emplace_back();
    e.colour = colour_of(part, 0);
    if (shaded && part != CellPart::soma) e.shade = colour_of(part, 1);
    e.label = label_of(part);
  };
  add(CellPart::soma);
  for (const CellPart part : kNeuriteParts) add(part);
  return entries;
}

void draw_key_row(SvgDocument& doc, const KeyRow& row, double left, double right, double top,
                  double unit_per_px) {
  const double px = unit_per_px;
  const double middle = top + kKeyRowPx / 2 * px;
  const double baseline = middle + 0.36 * kTextPx * px;
  if (row.bar_length > 0) {
    // Butt caps end the bar exactly at its length; round or square ones would make it longer than
    // its label says.
    doc.line({left, middle}, {left + row.bar_length, middle},
             {.stroke = "#000000", .stroke_width = kBarThicknessPx * px, .linecap = "butt"});
    doc.text({left + row.bar_length + kBarLabelGapPx * px, baseline}, length_label(row.bar_length),
             text_style(kTextPx, px));
  }
  // The steps of x in the loop have to add up to entries_width_px, or the last label no longer
  // ends at `right`.
  double x = right - entries_width_px(row.entries) * px;
  for (const KeyEntry& e : row.entries) {
    const double swatch = kSwatchPx * px;
    // A dash of -1 means a solid stroke, as SvgDocument::style writes only positive dashes.
    const SvgStyle stroke{.stroke = e.colour,
                          .stroke_width = e.thickness_px * px,
                          .linecap = "butt",
                          .dash = e.dashed ? kDashPx * px : -1.0};
    if (e.shade.empty()) {
      doc.line({x, middle}, {x + swatch, middle}, stroke);
    } else {
      SvgStyle shade = stroke;
      shade.stroke = e.shade;
      doc.line({x, middle}, {x + swatch / 2, middle}, stroke);
      doc.line({x + swatch / 2, middle}, {x + swatch, middle}, shade);
    }
    x += swatch + kSwatchGapPx * px;
    doc.text({x, baseline}, e.label, text_style(kTextPx, px));
    x += (text_width(e.label, kTextPx) + kEntryGapPx) * px;
  }
}

}  // namespace arborix
