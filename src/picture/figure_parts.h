// What both figures put around the drawing: sizes in pixels, text metrics, the title band
// and the key row with its scale bar.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "picture/palette.h"
#include "picture/svg.h"

namespace arborix {

// Generic families only: the document names no font file.
constexpr std::string_view kFontFamily = "DejaVu Sans, Helvetica, Arial, sans-serif";

// Figure furniture in pixels of the rendered figure.
constexpr double kMarginPx = 18.0;
constexpr double kTitlePx = 16.0;    // font size of the title line
constexpr double kTextPx = 12.0;     // every other text
constexpr double kLinePx = 17.0;     // from one info line's baseline to the next
constexpr double kBandGapPx = 14.0;  // between a text band and the drawing

// Decimals for the coordinates of a drawing at `unit_per_px` (user units per pixel): 0.01
// of a micrometre, or finer where a step would otherwise exceed a quarter of a pixel.
int decimals_for(double unit_per_px);

// Stroke widths rounded to two significant digits, so that segments of a similar width can
// share one path: a key that grows with the width, and the width it stands for. Widths that
// are not positive share the smallest key.
int width_key(double width);
double width_of_key(int key);

// The largest 1, 2 or 5 times a power of ten that is not above `about`; 1 when `about` is
// not a positive number.
double round_scale_length(double about);

// "100 µm", "0.5 µm".
std::string length_label(double um);

// The advance width of `text` at `font_size` in a common sans-serif face, estimated a little
// generously, so that text placed by it does not collide.
double text_width(std::string_view text, double font_size);

// The title line with an optional note at its right end, then the info lines.
struct TitleBand {
  std::string title;
  std::string note;
  std::vector<std::string> lines;
};

double title_band_height_px(const TitleBand& band);
double title_band_width_px(const TitleBand& band);
// `top_left` is the band's corner; `right` the x where the note ends.
void draw_title_band(SvgDocument& doc, const TitleBand& band, Point2 top_left, double right,
                     double unit_per_px);

// A key entry: a short stroke (its right half in `shade` when one is given, or dashed) and
// a label.
struct KeyEntry {
  std::string colour;
  std::string shade;
  std::string label;
  double thickness_px = 4.0;
  bool dashed{};
};

// The scale bar with its label at the left, the entries flush right.
struct KeyRow {
  double bar_length{};  // user units; no bar when not positive
  std::vector<KeyEntry> entries;
};

// The regions of the neurites back to front, as the cell picture draws them (the axon
// crosses dendrites), and so in the keys, after the soma.
constexpr std::array<CellPart, 3> kNeuriteParts{CellPart::dendrite, CellPart::apical,
                                                CellPart::axon};

// The key entries of the regions in `drawn`, in that order: each in its colour, and with
// `shaded` its right half in the darker shade (the soma has none).
std::vector<KeyEntry> region_entries(const std::vector<CellPart>& drawn, bool shaded);

constexpr double kKeyRowPx = 16.0;
constexpr double kDashPx = 4.0;  // the dashes and gaps of a dashed stroke

double key_row_width_px(const KeyRow& row, double unit_per_px);
// `left` and `right` bound the row; `top` is its upper edge.
void draw_key_row(SvgDocument& doc, const KeyRow& row, double left, double right, double top,
                  double unit_per_px);

}  // namespace arborix
