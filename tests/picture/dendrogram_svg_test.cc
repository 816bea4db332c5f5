#include "picture/dendrogram_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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

// A path of two segments on the first row, a side branch from x = 10 on the second and
// one from x = 25 on the third, its two pieces apart.
DendrogramDrawing small_tree(int first_row, int row_step) {
  const int r0 = first_row;
  const int r1 = first_row + row_step;
  const int r2 = first_row + 2 * row_step;
  DendrogramDrawing d;
  d.neurite_number = 3;
  d.type = NeuriteType::apical;
  d.total_length = 1234.46;
  d.info_lines = {"translation of cell.qmx; 7 segments"};
  d.lines = {{0, 10, r0, 1},    {10, 25, r0, 1},  {25, 30, r0, 3},  // one line, then thicker
             {10, 20, r1, 1},                                       // a line of its own
             {25, 27, r2, 0.5}, {28, 40, r2, 0.5}};                 // a gap: two lines
  d.connectors = {{0, r0, r0}, {10, r0, r1}, {25, r0, r2}};
  d.labels = {{30, r0, "1-3"}, {20, r1, "4"}, {40, r2, "5-6"}};
  return d;
}

// lines and widths run in step: widths[i] is the stroke width of lines[i]. Connectors carry no
// width here.
struct Drawn {
  std::vector<std::vector<Point2>> lines;  // horizontal subpaths, by stroke width
  std::vector<double> widths;
  std::vector<std::vector<Point2>> connectors;
};

Drawn drawn(const std::string& svg) {
  Drawn out;
  for (const auto& path : svg_elements(svg, "path")) {
    for (const auto& sub : subpaths_of(path.at("d"))) {
      // Two points with the same x count as a connector, so a horizontal line of no length would
      // land among the connectors as well.
      if (sub.size() == 2 && sub[0].x == sub[1].x) {
        out.connectors.push_back(sub);
      } else {
        out.lines.push_back(sub);
        // The width stands on the path element, so subpaths that share an element get the same
        // one.
        out.widths.push_back(path.number("stroke-width"));
      }
    }
  }
  return out;
}

TEST(Dendrogram, RowsMayBeNumberedInAnyIncreasingWay) {
  // Rows 0, 1, 2 and rows 8, 12, 16 must give the same document byte for byte: the order of the
  // rows counts, not their numbers.
  EXPECT_EQ(draw_dendrogram(small_tree(0, 1)), draw_dendrogram(small_tree(8, 4)));
}

TEST(Dendrogram, BranchesAreHorizontalLinesOfTheirLengthThickerWhereWider) {
  const DendrogramDrawing d = small_tree(0, 1);
  const DendrogramLayout layout = layout_dendrogram(d);
  const std::string svg = draw_dendrogram(d);
  const Drawn out = drawn(svg);
  // Six pieces make five lines: 0 to 10 and 10 to 25 touch on one row with equal diameter and are
  // joined, while 25 to 30 is thicker and stands alone.
  ASSERT_EQ(out.lines.size(), 5u);
  const double y0 = layout.row_top;
  const double dy = layout.row_pitch;
  const auto row_of = [&](const std::vector<Point2>& line) {
    // Rounds to the nearest row; the check against y0 + row * dy below then catches a line that
    // lies between two rows.
    return std::lround((line[0].y - y0) / dy);
  };
  struct Expected {
    double x0;
    double x1;
    long row;
  };
  std::vector<Expected> found;
  for (const auto& line : out.lines) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR(line[0].y, line[1].y, 1e-9);
    EXPECT_NEAR(line[0].y, y0 + row_of(line) * dy, 0.01);
    found.push_back({line[0].x, line[1].x, row_of(line)});
  }
  // Sorted by row and then by start, so that the order in which the document lists its paths does
  // not matter.
  std::sort(found.begin(), found.end(), [](const Expected& a, const Expected& b) {
    return a.row != b.row ? a.row < b.row : a.x0 < b.x0;
  });
  // Where a thin line meets a thick one, it goes on half a pixel under it: no seam between.
  const double under = 0.5 * layout.unit_per_px;
  const Expected expected[] = {
      {0, 25 + under, 0}, {25, 30, 0}, {10, 20, 1}, {25, 27, 2}, {28, 40, 2}};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i].x0, expected[i].x0, 0.01) << i;
    EXPECT_NEAR(found[i].x1, expected[i].x1, 0.01) << i;
    EXPECT_EQ(found[i].row, expected[i].row) << i;
  }
  // Thickness follows the diameter; the widest stays inside its row.
  const double thin = *std::min_element(out.widths.begin(), out.widths.end());
  const double thick = *std::max_element(out.widths.begin(), out.widths.end());
  // The diameters run from 0.5 to 3, a ratio of 6, but the test asks for a ratio above 2.5 only.
  EXPECT_GT(thick, 2.5 * thin);
  EXPECT_LT(thick, dy);
  const auto groups = svg_elements(svg, "g");
  EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](const testing::SvgElement& g) {
    return g.at("stroke") == colour_of(CellPart::apical);
  }));
}

TEST(Dendrogram, ConnectorsDropFromTheParentsRowAtTheBranchPoint) {
  const DendrogramDrawing d = small_tree(0, 1);
  const DendrogramLayout layout = layout_dendrogram(d);
  const Drawn out = drawn(draw_dendrogram(d));
  ASSERT_EQ(out.connectors.size(), 2u);  // the first has no height
  const double y0 = layout.row_top;
  const double dy = layout.row_pitch;
  // The connectors are expected in the order of the record: first the one at x = 10, down one row,
  // then the one at x = 25, down two.
  EXPECT_NEAR(out.connectors[0][0].x, 10, 0.01);
  EXPECT_NEAR(out.connectors[0][0].y, y0, 0.01);
  EXPECT_NEAR(out.connectors[0][1].y, y0 + dy, 0.01);
  EXPECT_NEAR(out.connectors[1][0].x, 25, 0.01);
  EXPECT_NEAR(out.connectors[1][1].y, y0 + 2 * dy, 0.01);
}

TEST(Dendrogram, TitleKeyAndLabels) {
  const DendrogramDrawing d = small_tree(0, 1);
  // The length is rounded to one decimal, 1234.46 to 1234.5; the two escaped bytes are the micro
  // sign in UTF-8.
  EXPECT_EQ(dendrogram_title(d), "Neurite 3: apical dendrite, total length 1234.5 \xC2\xB5m");
  const std::string svg = draw_dendrogram(d);
  const auto texts = texts_of(svg);
  for (const std::string& t :
       {dendrogram_title(d), std::string("translation of cell.qmx; 7 segments"),
        std::string("5 \xC2\xB5m"), std::string("2 \xC2\xB5m diameter"), std::string("1-3"),
        std::string("4"), std::string("5-6")}) {
    EXPECT_TRUE(contains(texts, t)) << t;
  }
  EXPECT_EQ(svg_elements(svg, "title").at(0).text, dendrogram_title(d));

  // Rows too close for text keep their lines but lose the labels.
  DendrogramDrawing dense;
  // Each row has one line and one label, so 500 subpaths must be left when the labels are gone.
  for (int row = 0; row < 500; ++row) {
    dense.lines.push_back({0, 10.0 + row, row, 1});
    dense.labels.push_back({10.0 + row, row, "L" + std::to_string(row)});
  }
  const std::string many = draw_dendrogram(dense);
  EXPECT_FALSE(contains(texts_of(many), "L7"));
  EXPECT_EQ(drawn(many).lines.size(), 500u);
}

// Where the regions are given: each line and connector in its region's colour, and the
// key names the regions drawn unless they are just the neurite's type, which the title names.
TEST(Dendrogram, EachRegionInItsColourAndKeyed) {
  using enum NeuriteType;
  const DendrogramDrawing plain = small_tree(0, 1);
  DendrogramDrawing d = plain;
  for (DendrogramLine& l : d.lines) l.region = apical;
  for (DendrogramConnector& c : d.connectors) c.region = apical;
  EXPECT_EQ(draw_dendrogram(d), draw_dendrogram(plain));
  EXPECT_FALSE(contains(texts_of(draw_dendrogram(plain)), "apical dendrite"));

  // The first row: apical, axon of the same thickness, then thicker apical; the second
  // row's branch a dendrite.
  d.lines[1].region = axon;
  d.lines[3].region = dendrite;
  d.connectors[1].region = dendrite;
  const DendrogramLayout layout = layout_dendrogram(d);
  const std::string svg = draw_dendrogram(d);
  std::map<std::string, std::vector<std::vector<Point2>>> by_colour;
  for (const auto& path : svg_elements(svg, "path")) {
    for (const auto& sub : subpaths_of(path.at("d"))) by_colour[path.at("stroke")].push_back(sub);
  }
  const std::string colour_apical(colour_of(CellPart::apical));
  const std::string colour_axon(colour_of(CellPart::axon));
  const std::string colour_dendrite(colour_of(CellPart::dendrite));
  ASSERT_EQ(by_colour.size(), 3u);
  // Where two regions meet, the one drawn first goes on half a pixel under the other.
  const double under = 0.5 * layout.unit_per_px;
  ASSERT_EQ(by_colour[colour_axon].size(), 1u);
  EXPECT_NEAR(by_colour[colour_axon][0][0].x, 10 - under, 0.01);
  EXPECT_NEAR(by_colour[colour_axon][0][1].x, 25 + under, 0.01);
  const auto& dendrite_lines = by_colour[colour_dendrite];
  ASSERT_EQ(dendrite_lines.size(), 2u);  // the connector, then the branch it leads to
  EXPECT_NEAR(dendrite_lines[0][0].x, 10, 0.01);
  EXPECT_NEAR(dendrite_lines[0][1].y, layout.row_top + layout.row_pitch, 0.01);
  EXPECT_NEAR(dendrite_lines[1][0].x, 10, 0.01);
  EXPECT_NEAR(dendrite_lines[1][1].x, 20, 0.01);
  EXPECT_EQ(by_colour[colour_apical].size(), 5u);  // a connector and four lines

  // The regions in the order of the cell picture's key, then the diameter in the colour of
  // the widest line.
  const auto texts = texts_of(svg);
  const auto at = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  };
  ASSERT_TRUE(contains(texts, "2 \xC2\xB5m diameter"));
  EXPECT_LT(at("dendrite"), at("apical dendrite"));
  EXPECT_LT(at("apical dendrite"), at("axon"));
  EXPECT_LT(at("axon"), at("2 \xC2\xB5m diameter"));
  const auto keys = svg_elements(svg, "line");
  EXPECT_EQ(keys.back().at("stroke"), colour_apical);

  // One region that is not the neurite's type is keyed too.
  DendrogramDrawing other = plain;
  for (DendrogramLine& l : other.lines) l.region = dendrite;
  for (DendrogramConnector& c : other.connectors) c.region = dendrite;
  EXPECT_TRUE(contains(texts_of(draw_dendrogram(other)), "dendrite"));
}

TEST(Dendrogram, FrameHoldsTheDiagramAndItsLabels) {
  const DendrogramDrawing d = small_tree(0, 1);
  const DendrogramLayout layout = layout_dendrogram(d);
  const ViewBox box = testing::view_box_of(draw_dendrogram(d));
  EXPECT_NEAR(box.x, layout.frame.x, 0.01);
  EXPECT_NEAR(box.y, layout.frame.y, 0.01);
  EXPECT_NEAR(box.width, layout.frame.width, 0.01);
  EXPECT_NEAR(box.height, layout.frame.height, 0.01);
  EXPECT_DOUBLE_EQ(layout.diagram.x, 0);
  // The last line ends at x = 40 and its label "5-6" is placed there, so the diagram has to be
  // wider than the lines alone.
  EXPECT_GT(layout.diagram.x + layout.diagram.width, 40);  // the label beyond the last line
  // Three rows in use, each one pitch high.
  EXPECT_DOUBLE_EQ(layout.diagram.height, 3 * layout.row_pitch);
  EXPECT_LT(box.x, layout.diagram.x);
  EXPECT_LE(layout.diagram.x + layout.diagram.width, box.x + box.width);
  EXPECT_LT(box.y, layout.diagram.y);
  EXPECT_GT(box.y + box.height, layout.diagram.y + layout.diagram.height);
}

TEST(Dendrogram, ManyRowsStayWithinWhatRenderersDraw) {
  DendrogramDrawing d;
  for (int row = 0; row < 100'000; ++row) d.lines.push_back({row * 0.01, 50, row, 1});
  const DendrogramLayout layout = layout_dendrogram(d);
  // Dividing by unit_per_px turns the height into pixels. With 100,000 rows this leaves less than
  // a third of a pixel a row, hence the check that the pitch has not shrunk to zero.
  EXPECT_LT(layout.frame.height / layout.unit_per_px, 32767);
  EXPECT_GT(layout.row_pitch, 0);
}

TEST(Dendrogram, EmptyDrawingIsAWholeDocument) {
  DendrogramDrawing d;
  d.neurite_number = 1;
  const std::string svg = draw_dendrogram(d);
  EXPECT_TRUE(svg_elements(svg, "path").empty());
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  // With no lines there is no extent to derive a width from, yet the viewBox must not collapse.
  EXPECT_GT(testing::view_box_of(svg).width, 0);
}

}  // namespace
}  // namespace arborix
