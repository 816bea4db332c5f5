/*
 * Builds cells by hand, draws them with draw_cell() and reads the SVG text back with the scanning
 * helpers to check what is really on the page. Sizes are compared with layout_cell(), which
 * computes the frame without producing a document. The cell's second axis points up while SVG's y
 * points down, so expected drawing coordinates have that sign flipped. Many checks identify a
 * segment by the point where it ends, through segment_colours(), so these test cells give their
 * segments separate end points.
 */
#include "picture/cell_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "picture/palette.h"
#include "picture/svg_scan.h"

namespace arborix {
namespace {

using testing::contains;
using testing::subpaths_of;
using testing::svg_elements;
using testing::texts_of;

// The region list is left empty, so the segment takes the colour of the neurite's type. Both
// points are in section 0.
PictureNeurite straight(NeuriteType type, Point3 from, Point3 to, double diam) {
  return {type, {{from, diam, -1, 0}, {to, diam, 0, 0}}, {}};
}

// A soma of diameter 10 at the origin, a dendrite to the right, an apical dendrite up and an
// axon down.
CellDrawing small_cell() {
  CellDrawing d;
  d.title = "small";
  d.info_lines = {"3 neurites"};
  d.soma.points = {{{{0, 0, 0}, 10}, -1, 0}};
  d.neurites = {straight(NeuriteType::dendrite, {5, 0, 0}, {105, 0, 0}, 2),
                straight(NeuriteType::apical, {0, 5, 0}, {0, 45, 0}, 3),
                straight(NeuriteType::axon, {0, -5, 0}, {0, -55, 0}, 1)};
  return d;
}

// A bounding box that starts out inverted, from plus to minus infinity, so the first add()
// replaces all four sides. The later initialisers read x0, which therefore has to stay the first
// member. If nothing is added, the sides stay infinite.
struct Ink {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  void add(double x, double y, double r) {
    x0 = std::min(x0, x - r);
    y0 = std::min(y0, y - r);
    x1 = std::max(x1, x + r);
    y1 = std::max(y1, y + r);
  }
};

// The extent of the neurite strokes and soma circles, read from the document itself.
Ink ink_of(const std::string& svg, double soma_stroke) {
  Ink ink;
  for (const auto& path : svg_elements(svg, "path")) {
    // Half the stroke width is added in all directions, which is exact for round caps but would be
    // too much beyond a butt end.
    const double r = path.number("stroke-width") / 2;
    for (const auto& sub : subpaths_of(path.at("d"))) {
      for (const Point2& p : sub) ink.add(p.x, p.y, r);
    }
  }
  for (const auto& c : svg_elements(svg, "circle")) {
    // Half of an outline lies outside the circle's radius. Its width comes from the caller instead
    // of being read from the circle.
    ink.add(c.number("cx"), c.number("cy"), c.number("r") + soma_stroke / 2);
  }
  return ink;
}

// The colour of every drawn segment, by the position of its distal end.
std::map<std::pair<double, double>, std::string> segment_colours(const std::string& svg) {
  std::map<std::pair<double, double>, std::string> colours;
  for (const auto& path : svg_elements(svg, "path")) {
    for (const auto& sub : subpaths_of(path.at("d"))) {
      // Index 0 is where a subpath starts and no segment ends there. If two segments end at one
      // place, the later one in the document sets the colour.
      for (std::size_t i = 1; i < sub.size(); ++i) {
        colours[{sub[i].x, sub[i].y}] = path.at("stroke");
      }
    }
  }
  return colours;
}

TEST(CellPicture, FrameFitsTheCellsExtent) {
  const CellDrawing d = small_cell();
  const CellLayout layout = layout_cell(d);
  // By hand: the longer side is 111 um (x from -5 to 106, the dendrite's round cap), so
  // 800 px show 0.13875 um each and the thinnest stroke is 0.9 px.
  EXPECT_DOUBLE_EQ(layout.unit_per_px, 111.0 / 800);
  // The height, 46.5 + 55.5 = 102 um, is the shorter side and so does not set the scale.
  EXPECT_DOUBLE_EQ(layout.min_width, 0.9 * 111.0 / 800);
  const double stroke = layout.min_width;
  // The stroke's width depends on the scale, so it is not part of the 111 um that the scale is
  // worked out from. It still widens the cell's box on the left by half its width.
  EXPECT_DOUBLE_EQ(layout.cell.x, -5 - stroke / 2);  // the soma's outline stroke
  EXPECT_DOUBLE_EQ(layout.cell.x + layout.cell.width, 106);
  // The tip at 45 plus the cap's radius 1.5, with the sign flipped. The axon's lower end is 55
  // plus 0.5 in the same way.
  EXPECT_DOUBLE_EQ(layout.cell.y, -46.5);  // the apical tip, y pointing up
  EXPECT_DOUBLE_EQ(layout.cell.y + layout.cell.height, 55.5);
  EXPECT_EQ(layout.decimals, 2);

  const std::string svg = draw_cell(d);
  const ViewBox box = testing::view_box_of(svg);
  // The document is written with two decimals, so a value may be off by half of the last one,
  // 0.005.
  EXPECT_NEAR(box.x, layout.frame.x, 0.005);
  EXPECT_NEAR(box.y, layout.frame.y, 0.005);
  EXPECT_NEAR(box.width, layout.frame.width, 0.005);
  EXPECT_NEAR(box.height, layout.frame.height, 0.005);
  // The cell sits centred across, between the title band and the key row.
  const double left = layout.cell.x - box.x;
  const double right = box.x + box.width - (layout.cell.x + layout.cell.width);
  // Both margins come from rounded numbers, so the tolerance is twice as wide.
  EXPECT_NEAR(left, right, 0.01);
  EXPECT_GT(left, 0);
  // 30 px are about 4.16 um here, the least room that the texts above and below the cell must get.
  EXPECT_GT(layout.cell.y - box.y, 30 * layout.unit_per_px);
  EXPECT_GT(box.y + box.height - (layout.cell.y + layout.cell.height), 30 * layout.unit_per_px);

  // The layout's box is compared with what is really painted, so an error shared by the layout and
  // the frame would still be noticed.
  const Ink ink = ink_of(svg, stroke);
  EXPECT_NEAR(ink.x0, layout.cell.x, 0.01);
  EXPECT_NEAR(ink.y0, layout.cell.y, 0.01);
  EXPECT_NEAR(ink.x1, layout.cell.x + layout.cell.width, 0.01);
  EXPECT_NEAR(ink.y1, layout.cell.y + layout.cell.height, 0.01);
}

TEST(CellPicture, ViewsProjectOntoTheirPlaneWithTheSecondAxisUp) {
  CellDrawing d;
  d.neurites = {straight(NeuriteType::dendrite, {1, 2, 3}, {11, 22, 33}, 1)};
  // The end point has a different number on each axis, so a swapped axis or a missing sign flip
  // gives a wrong pair.
  const std::pair<View, Point2> cases[] = {
      {View::xy, {11, -22}}, {View::xz, {11, -33}}, {View::yz, {22, -33}}};
  for (const auto& [view, end] : cases) {
    d.view = view;
    const auto colours = segment_colours(draw_cell(d));
    ASSERT_EQ(colours.size(), 1u) << name_of(view);
    EXPECT_EQ(colours.begin()->first, std::make_pair(end.x, end.y)) << name_of(view);
  }
}

TEST(CellPicture, ColouredByTypeWithAKeyOfTheTypesPresent) {
  const std::string svg = draw_cell(small_cell());
  const auto colours = segment_colours(svg);
  EXPECT_EQ(colours.at({105, 0}), colour_of(CellPart::dendrite));
  EXPECT_EQ(colours.at({0, -45}), colour_of(CellPart::apical));
  // The axon runs down to y -55 in the cell, which is +55 on the page.
  EXPECT_EQ(colours.at({0, 55}), colour_of(CellPart::axon));
  EXPECT_NE(svg.find("<g fill=\"#000000\" stroke=\"#000000\""), std::string::npos);
  const auto texts = texts_of(svg);
  // The cell is 111 um across and a fifth of that is 22.2, so the scale bar reads 20. The two
  // escaped bytes are the micro sign in UTF-8.
  for (const char* label : {"soma", "dendrite", "apical dendrite", "axon", "small", "3 neurites",
                            "x-y projection", "20 \xC2\xB5m"}) {
    EXPECT_TRUE(contains(texts, label)) << label;
  }
  // The palette keeps the four parts apart.
  const std::vector<std::string_view> all{colour_of(CellPart::soma), colour_of(CellPart::dendrite),
                                          colour_of(CellPart::axon), colour_of(CellPart::apical)};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]);
  }

  CellDrawing dendrites_only;
  dendrites_only.neurites = {straight(NeuriteType::dendrite, {0, 0, 0}, {10, 0, 0}, 1)};
  const auto only = texts_of(draw_cell(dendrites_only));
  EXPECT_TRUE(contains(only, "dendrite"));
  for (const char* absent : {"soma", "axon", "apical dendrite"}) {
    EXPECT_FALSE(contains(only, absent)) << absent;
  }
}

// A neurite whose segments lie in several regions draws each in its region's colour, and the
// key names the regions drawn, not the neurite's type.
TEST(CellPicture, EachSegmentInTheColourOfItsRegion) {
  CellDrawing d;
  // There is one region for each point, and a segment takes the region of the point it ends at.
  // The segment from 10 to 20 thus has the colour of index 2, dendrite, although it starts at an
  // axon point.
  PictureNeurite n{NeuriteType::axon,
                   {{{{0, 0, 0}, 1}, -1, 0},
                    {{{10, 0, 0}, 1}, 0, 0},
                    {{{20, 0, 0}, 1}, 1, 0},
                    {{{30, 0, 0}, 1}, 2, 0},
                    {{{20, 10, 0}, 1}, 2, 0}},
                   {NeuriteType::axon, NeuriteType::axon, NeuriteType::dendrite,
                    NeuriteType::dendrite, NeuriteType::apical}};
  d.neurites = {n};
  const std::string svg = draw_cell(d);
  const auto colours = segment_colours(svg);
  EXPECT_EQ(colours.at({10, 0}), colour_of(CellPart::axon));
  EXPECT_EQ(colours.at({20, 0}), colour_of(CellPart::dendrite));
  EXPECT_EQ(colours.at({30, 0}), colour_of(CellPart::dendrite));
  EXPECT_EQ(colours.at({20, -10}), colour_of(CellPart::apical));
  const auto texts = texts_of(svg);
  for (const char* label : {"dendrite", "apical dendrite", "axon"}) {
    EXPECT_TRUE(contains(texts, label)) << label;
  }

  // Only the first point is of the neurite's type, and no segment ends there.
  n.regions.assign(n.points.size(), NeuriteType::dendrite);
  n.regions[0] = NeuriteType::axon;
  d.neurites = {n};
  EXPECT_FALSE(contains(texts_of(draw_cell(d)), "axon"));
}

TEST(CellPicture, ScaleBarIsARoundFifthOfTheCell) {
  // The bar is the largest of 1, 2 or 5 times a power of ten that fits in a fifth of the length:
  // 240 / 5 = 48 gives 20, while 260 / 5 = 52 gives 50, and 3 / 5 = 0.6 gives 0.5.
  for (const auto& [length, bar] : std::vector<std::pair<double, std::string>>{
           {100, "20"}, {240, "20"}, {260, "50"}, {900, "100"}, {1200, "200"}, {3, "0.5"}}) {
    CellDrawing d;
    // The round caps add 0.01 at either end, which brings the drawn extent back to the full
    // length.
    d.neurites = {straight(NeuriteType::dendrite, {0, 0, 0}, {length - 0.02, 0, 0}, 0.02)};
    EXPECT_TRUE(contains(texts_of(draw_cell(d)), bar + " \xC2\xB5m")) << length;
  }
}

// 0 - 1 - 2 - 3 - 4 - 5 along x, sections 0 0 0 1 1 2; from 2 a side branch 6 - 7 upward,
// section 3.
PictureNeurite sectioned() {
  PictureNeurite n{NeuriteType::dendrite, {}, {}};
  const int sections[] = {0, 0, 0, 1, 1, 2};
  for (int i = 0; i < 6; ++i) n.points.push_back({{{10.0 * i, 0, 0}, 1}, i - 1, sections[i]});
  // Index 6 joins the main line at index 2, inside the line and at the end of section 0. Index 7
  // continues from it.
  n.points.push_back({{{20, 10, 0}, 1}, 2, 3});
  n.points.push_back({{{20, 20, 0}, 1}, 6, 3});
  return n;
}

TEST(CellPicture, SectionsAlternateInShadeAndEverySectionBoundaryShows) {
  CellDrawing d;
  d.neurites = {sectioned()};
  d.shade_sections = true;
  const std::string svg = draw_cell(d);
  const auto colours = segment_colours(svg);
  const std::string base(colour_of(CellPart::dendrite, 0));
  const std::string other(colour_of(CellPart::dendrite, 1));
  EXPECT_NE(base, other);
  // A segment has the shade of the section of the point it ends at: sections 0 and 2 in the base
  // shade, 1 and 3 in the other. The segment from 20 to 30 therefore already shows section 1.
  const std::map<std::pair<double, double>, std::string> expected{
      {{10, 0}, base}, {{20, 0}, base},    {{30, 0}, other},  {{40, 0}, other},
      {{50, 0}, base}, {{20, -10}, other}, {{20, -20}, other}};
  // Comparing whole maps also fails on a segment that is drawn but not expected.
  EXPECT_EQ(colours, expected);
  // One path per shade, and the round end of the side branch in the other shade as a dot:
  // that shade has butt caps, so that it ends exactly at its section's ends.
  const auto paths = svg_elements(svg, "path");
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[1].at("stroke-linecap"), "butt");
  // A line of zero length paints a disc when its caps are round and nothing when they are butt, so
  // this path needs round caps to round off the branch's tip.
  EXPECT_EQ(paths[2].at("d"), "M20-20l0 0");
  EXPECT_EQ(paths[2].at("stroke"), other);
  const auto texts = texts_of(svg);
  EXPECT_TRUE(contains(texts, "dendrite"));

  d.shade_sections = false;
  for (const auto& [end, colour] : segment_colours(draw_cell(d))) EXPECT_EQ(colour, base);
}

TEST(CellPicture, ContinuingSegmentsMergeIntoOnePath) {
  PictureNeurite chain{NeuriteType::axon, {}, {}};
  for (int i = 0; i < 1000; ++i) {
    // The curve and the single diameter leave no reason to break the line, so 1000 points must
    // give one subpath.
    chain.points.push_back({{{i * 1.0, std::sin(i * 0.1) * 20, 0}, 0.8}, i - 1, 0});
  }
  CellDrawing d;
  d.neurites = {chain};
  auto paths = svg_elements(draw_cell(d), "path");
  ASSERT_EQ(paths.size(), 1u);
  auto subpaths = subpaths_of(paths[0].at("d"));
  ASSERT_EQ(subpaths.size(), 1u);
  EXPECT_EQ(subpaths[0].size(), 1000u);

  // A side branch starts one more subpath; a thicker stretch gets a path of its own.
  d.neurites[0].points.push_back({{{500, 100, 0}, 0.8}, 499, 0});
  // The thick stretch cuts the thin line in two, and with the side branch that makes three thin
  // subpaths. Finding just two paths also shows that no segment at either end of the stretch gets
  // a width in between.
  for (std::size_t i = 700; i < 800; ++i) d.neurites[0].points[i].diam = 2.4;
  paths = svg_elements(draw_cell(d), "path");
  ASSERT_EQ(paths.size(), 2u);
  // At this scale the thinnest stroke is about 1.12 um, so the 0.8 um line is widened to that,
  // while 2.4 is kept as it is.
  EXPECT_LT(paths[0].number("stroke-width"), paths[1].number("stroke-width"));
  EXPECT_EQ(paths[1].number("stroke-width"), 2.4);
  EXPECT_EQ(subpaths_of(paths[0].at("d")).size(), 3u);  // before, beyond, the side branch
  EXPECT_EQ(subpaths_of(paths[1].at("d")).size(), 1u);
}

TEST(CellPicture, ThinNeuritesAreDrawnAtTheNarrowestVisibleWidth) {
  CellDrawing d;
  // At 800 um over 800 px the thinnest stroke is about 0.9 um. Taking the size of -1 without its
  // sign would give a stroke of 1 um and a second path. With both lines at the narrowest width,
  // one path holds them.
  d.neurites = {straight(NeuriteType::dendrite, {0, 0, 0}, {800, 0, 0}, 0.05),
                straight(NeuriteType::dendrite, {0, 10, 0}, {800, 10, 0}, -1)};  // spine mark
  const CellLayout layout = layout_cell(d);
  const auto paths = svg_elements(draw_cell(d), "path");
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_NEAR(paths[0].number("stroke-width"), layout.min_width, 0.01);
  EXPECT_GT(layout.min_width / layout.unit_per_px, 0.8);  // pixels
}

TEST(CellPicture, SomaOutlineAndLinkedCrossSections) {
  CellDrawing d;
  d.soma.outline = {{-5, -3, 0}, {5, -3, 0}, {6, 3, 0}, {-4, 4, 0}};
  // A cylinder along x: seen from above a band, seen along its axis a disc.
  d.soma.points = {{{{20, 0, 0}, 6}, -1, 0}, {{{30, 0, 0}, 6}, 0, 0}};
  std::string svg = draw_cell(d);
  const auto polygons = svg_elements(svg, "polygon");
  ASSERT_EQ(polygons.size(), 2u);
  EXPECT_EQ(polygons[0].at("points"), "-5,3 5,3 6,-3 -4,-4");
  EXPECT_EQ(polygons[1].at("points"), "20,3 30,3 30,-3 20,-3");
  EXPECT_TRUE(svg_elements(svg, "ellipse").empty());  // the end discs seen edge on
  EXPECT_TRUE(contains(texts_of(svg), "soma"));

  // Seen along x, both end discs face the viewer as full circles of radius 3 instead of ellipses.
  d.view = View::yz;
  svg = draw_cell(d);
  const auto circles = svg_elements(svg, "circle");
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0].number("r"), 3);
  EXPECT_TRUE(svg_elements(svg, "ellipse").empty());

  // Tilted half way towards the viewer: the end discs are ellipses.
  d.view = View::xy;
  d.soma.outline.clear();
  d.soma.points = {{{{0, 0, 0}, 4}, -1, 0}, {{{10, 0, 10}, 4}, 0, 0}};
  const auto ellipses = svg_elements(draw_cell(d), "ellipse");
  ASSERT_EQ(ellipses.size(), 2u);
  EXPECT_EQ(ellipses[0].number("ry"), 2);
  // The axis now runs at 45 degrees to the line of sight, so a disc of radius 2 keeps its full
  // height but narrows to 2 times cos 45, about 1.414, along x.
  EXPECT_NEAR(ellipses[0].number("rx"), 2 * std::sqrt(0.5), 0.001);
}

// A soma that the file did not give is outlined, dashed, unfilled, and the key says so; a
// traced one is filled and plain.
TEST(CellPicture, AStandInSomaIsADashedOutlineNamedInTheKey) {
  for (const bool stand_in : {false, true}) {
    SCOPED_TRACE(stand_in ? "stand-in" : "traced");
    CellDrawing d = small_cell();
    d.soma.stand_in = stand_in;
    const std::string svg = draw_cell(d);
    const std::string soma_colour(colour_of(CellPart::soma));
    int soma_groups = 0;
    for (const auto& g : svg_elements(svg, "g")) {
      // Groups without a stroke attribute are passed over first, so that at() is not asked for a
      // missing one.
      if (!g.attributes.contains("stroke") || g.at("stroke") != soma_colour) continue;
      ++soma_groups;
      EXPECT_EQ(g.at("fill"), stand_in ? "none" : soma_colour);
      EXPECT_EQ(g.attributes.contains("stroke-dasharray"), stand_in);
    }
    // Without this count the checks in the loop would pass unnoticed if no group had the soma's
    // colour.
    EXPECT_EQ(soma_groups, 1);
    const auto texts = texts_of(svg);
    EXPECT_EQ(contains(texts, "stand-in soma"), stand_in);
    EXPECT_EQ(contains(texts, "soma"), !stand_in);
    int dashed_swatches = 0;
    for (const auto& line : svg_elements(svg, "line")) {
      dashed_swatches += line.attributes.contains("stroke-dasharray") ? 1 : 0;
    }
    EXPECT_EQ(dashed_swatches, stand_in ? 1 : 0);
  }
}

TEST(CellPicture, EmptyOrMalformedInputStillGivesAWholeDocument) {
  CellDrawing d;
  d.title = "nothing";
  const std::string empty = draw_cell(d);
  EXPECT_TRUE(svg_elements(empty, "path").empty());
  // An empty cell has no extent to fit, yet the frame must come out with a usable width.
  EXPECT_EQ(testing::view_box_of(empty).width, layout_cell(d).frame.width);
  EXPECT_GT(layout_cell(d).frame.width, 0);
  EXPECT_TRUE(empty.ends_with("</svg>\n"));

  // Parents that name no earlier point start lines instead of joining anything.
  d.neurites = {{NeuriteType::dendrite,
                 {{{{0, 0, 0}, 1}, 5, 0},
                  {{{1, 0, 0}, 1}, 1, 0},
                  {{{2, 0, 0}, 1}, -7, 0},
                  {{{3, 0, 0}, 1}, 2, 0}},
                 {}}};
  // Index 0 names a parent beyond the list, index 1 names itself and index 2 a negative one, so
  // each of them starts a line. Only index 3, with parent 2, makes a segment, and it ends at (3,
  // 0).
  const auto colours = segment_colours(draw_cell(d));
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours.begin()->first, std::make_pair(3.0, 0.0));
}

TEST(CellPicture, ExtremeNumbersStillGiveAWellFormedDocument) {
  // The value and the span of 2e300 between the soma points fit in a double, but the square of
  // either overflows to infinity. A length taken from plain squares would thus reach the document
  // as "inf".
  const double huge = 1e300;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The title and info lines stay empty, so that no word in them can match the searches below.
  CellDrawing d;
  d.soma.points = {{{{huge, 0, 0}, huge}, -1, 0}, {{{-huge, 0, 0}, nan}, 0, 0}};
  d.neurites = {straight(NeuriteType::axon, {0, 0, 0}, {huge, -huge, 0}, huge),
                straight(NeuriteType::dendrite, {0, 0, 0}, {1, 1, 1}, nan)};
  for (const View view : {View::xy, View::xz}) {
    d.view = view;
    const std::string svg = draw_cell(d);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    // Numbers such as 1e+300 have to be written out in plain digits.
    EXPECT_FALSE(std::regex_search(svg, std::regex("[0-9]e[-+][0-9]"))) << "an exponent";
  }
}

TEST(CellPicture, TitleAndInfoLinesAreEscaped) {
  CellDrawing d = small_cell();
  d.title = "cell <1> & \"two\" 'three'.swc";
  d.info_lines = {"a < b"};
  const std::string svg = draw_cell(d);
  // The ampersand must not be escaped after the other characters, or &lt; would turn into
  // &amp;lt;.
  EXPECT_NE(svg.find("<title>cell &lt;1&gt; &amp; &quot;two&quot; &apos;three&apos;.swc</title>"),
            std::string::npos);
  EXPECT_NE(svg.find(">a &lt; b</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<1>"), std::string::npos);
  // The drawing has to stand by itself, without scripts or references to anything outside it.
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);
}

TEST(CellPicture, LargeCellGivesACompactFile) {
  std::mt19937 rng(3);
  std::normal_distribution<double> turn(0.0, 0.2);
  CellDrawing d;
  d.soma.points = {{{{0, 0, 0}, 12}, -1, 0}};
  for (int k = 0; k < 4; ++k) {
    PictureNeurite n{k == 0 ? NeuriteType::axon : NeuriteType::dendrite, {}, {}};
    double angle = k * 1.57;
    // The neurites start on the soma's edge, 6 from its centre, about a quarter turn apart.
    n.points.push_back({{{6 * std::cos(angle), 6 * std::sin(angle), 0}, 2}, -1, 0});
    // Depth first, as files list points: a branch every 100 points, back to its start.
    for (int i = 1; i < 50'000; ++i) {
      angle += turn(rng);
      // Point 200 hangs on point 150, for example, and 201 on 200 again. The jump back falls on
      // the same index at which the section number changes.
      const int parent = i % 100 == 0 ? i - 50 : i - 1;
      const Point3 from = n.points[static_cast<std::size_t>(parent)].at;
      // The diameter falls steadily from 2 to about 0.5 at the last point, so it stays positive
      // and differs at each point.
      n.points.push_back({{{from.x + std::cos(angle), from.y + std::sin(angle), 0}, 2.0 - i * 3e-5},
                          parent,
                          i / 100});
    }
    d.neurites.push_back(std::move(n));
  }
  d.shade_sections = true;
  const std::string svg = draw_cell(d);
  // Four neurites of 50,000 points make 200,000, which allows 14 bytes for each on average. That
  // is too little for a path element per segment.
  EXPECT_LT(svg.size(), 200'000u * 14);
  // A path has one stroke width and the diameters take tens of thousands of values, so close
  // widths have to share a path to stay below 100.
  EXPECT_LT(svg_elements(svg, "path").size(), 100u);
}

TEST(CellPicture, SameInputSameBytes) {
  const CellDrawing d = small_cell();
  // The second call must not be affected by anything the first one left behind.
  EXPECT_EQ(draw_cell(d), draw_cell(d));
}

}  // namespace
}  // namespace arborix
