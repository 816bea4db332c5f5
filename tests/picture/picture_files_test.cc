// The pictures of a conversion: the records filled from the morphology and the model, set
// against the graph files where those draw the same layout, and the files of the stage.
#include "picture/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagram/graph_files.h"
#include "picture/cell_drawing.h"
#include "picture/dendrograms.h"
#include "support/qmx_text.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace arborix {
namespace {

using testing::qmx_line;

// Two neurites; the first branches at point 12, 30 um from its start.
std::string branched_cell() {
  // Points 1 to 4 trace the soma. The first neurite runs 15 + 15 + 30 + 10 = 70 um along x, and
  // point 15, which follows an ending, grows from branch point 12 for another 20 um. The second
  // neurite is 6 um long. Later tests rely on these lengths, diameters and point numbers, so a
  // change here moves their expected values.
  return testing::qmx_listing(
      qmx_line(1, "SOS", 0, 0, 0, 0) + qmx_line(2, "SCP", 0, 10, 0, 0) +
          qmx_line(3, "SCP", 10, 10, 0, 0) + qmx_line(4, "SOE", 10, 0, 0, 0) +
          qmx_line(10, "MTO", 10, 5, 0, 3) + qmx_line(11, " CP", 25, 5, 0, 3) +
          qmx_line(12, " BP", 40, 5, 0, 3) + qmx_line(13, " CP", 70, 5, 0, 4.5) +
          qmx_line(14, " NE", 80, 5, 0, 4.5) + qmx_line(15, " NE", 40, 25, 0, 2) +
          qmx_line(20, "MTO", 0, 5, 0, 2) + qmx_line(21, " NE", -6, 5, 0, 1),
      "Branched test cell\n");
}

std::string example_cell() {
  return testing::read_file(std::string(ARBORIX_SOURCE_DIR) + "/examples/pyramidal.qmx");
}

// Callers that need another accuracy or shaded sections change the returned options. Entire
// branches are the setting under which the output dendrograms are drawn, as the tests of the files
// at the end show.
Options lorma_entire_branch(double max_length) {
  Options options;
  options.output_syntax = OutputSyntax::lorma;
  options.accuracy = Accuracy::entire_branch;
  options.max_seg_length = max_length;
  return options;
}

// A graph file's elements: a polyline of two points and its text.
struct GraphLine {
  // The y values are row numbers. Equal y values make a branch, equal x values a connector between
  // rows.
  double x1, y1, x2, y2;
  std::string text;
};

// Reads four numbers and then the rest of the line, so reading ends at the first line that does
// not begin with four numbers.
std::vector<GraphLine> graph_lines(const std::string& path) {
  std::istringstream in(testing::read_file(path));
  std::vector<GraphLine> lines;
  GraphLine l;
  std::string rest;
  while (in >> l.x1 >> l.y1 >> l.x2 >> l.y2 && std::getline(in, rest)) {
    // Each line needs its text in quotes with a space after the first one. For a rest of ` " 1-3"`
    // the first quote is at 1 and the last at 6, so 6 - 1 - 2 = 3 characters are taken from
    // position 3, which gives 1-3.
    const auto open = rest.find('"');
    l.text = rest.substr(open + 2, rest.rfind('"') - open - 2);  // after `" `
    lines.push_back(l);
  }
  return lines;
}

// The branches of a dendrogram as a graph file draws them: from where the row's first
// piece starts to its label, in the order of their rows.
struct Branch {
  double x_start;
  double x_end;
  std::string label;
};

// Takes one branch per label: the label's x is the end, and the smallest x_start among the lines
// of the same row is the start. Gaps between the pieces of a row therefore do not show in the
// result.
std::vector<Branch> branches_of(const DendrogramDrawing& d) {
  std::vector<std::pair<int, Branch>> rows;
  for (const DendrogramLabel& label : d.labels) {
    // Starting from the label's own x gives a row without lines a branch of no length instead of
    // an undefined start.
    double start = label.x;
    for (const DendrogramLine& l : d.lines) {
      if (l.row == label.row) start = std::min(start, l.x_start);
    }
    rows.push_back({label.row, {start, label.x, label.text}});
  }
  // Labels may come in any order, while the comparison goes index by index, so the rows are put in
  // increasing order first.
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Branch> branches;
  for (const auto& row : rows) branches.push_back(row.second);
  return branches;
}

// Takes the branches in the order of the file. The shift is added to both ends to bring the file's
// x values to the origin of the drawing: 0 for the digitized trees, the soma's length for the
// translated ones.
std::vector<Branch> branches_of(const std::vector<GraphLine>& lines, double shift) {
  std::vector<Branch> branches;
  for (const GraphLine& l : lines) {
    // Only horizontal lines above y = 0 count as branches; connectors and lines on row 0 or below
    // are passed over.
    if (l.y1 == l.y2 && l.y1 > 0) branches.push_back({l.x1 + shift, l.x2 + shift, l.text});
  }
  return branches;
}

// Compares by position, so both lists must be in row order. The size check returns before the loop
// could index past the shorter list.
void expect_same_branches(const std::vector<Branch>& got, const std::vector<Branch>& want,
                          const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The graph file holds about six significant digits, so the error grows with the value:
    // 1234.567 is printed as 1234.57, off by 0.003, within the tolerance of 0.012. Below 1 the
    // tolerance stays at 1e-5. The start of a branch uses the tolerance of its end.
    const double tolerance = 1e-5 * std::max(1.0, std::abs(want[i].x_end));  // %g's digits
    EXPECT_NEAR(got[i].x_start, want[i].x_start, tolerance) << where << " " << want[i].label;
    EXPECT_NEAR(got[i].x_end, want[i].x_end, tolerance) << where << " " << want[i].label;
    EXPECT_EQ(got[i].label, want[i].label) << where;
  }
}

TEST(PictureDendrograms, DigitizedOnesHaveTheLayoutOfTheGraphFiles) {
  for (const std::string& text : {branched_cell(), example_cell()}) {
    const testing::Converted c = testing::convert(text, Options{});
    const auto drawings = digitized_dendrograms(c.morphology(), Options{});
    testing::ScratchDirectory scratch;
    // Writes in1.gph, in2.gph and so on under relative names, which is why the scratch directory
    // is set up before this call.
    draw_qmx_neuron(c.morphology());
    ASSERT_FALSE(drawings.empty());
    for (std::size_t k = 0; k < drawings.size(); ++k) {
      const std::string name = "in" + std::to_string(k + 1) + ".gph";
      ASSERT_TRUE(std::filesystem::exists(name));
      const std::vector<GraphLine> lines = graph_lines(name);
      expect_same_branches(branches_of(drawings[k]), branches_of(lines, 0), name);
      // The same connectors, row for row.
      std::vector<GraphLine> connectors;
      for (const GraphLine& l : lines) {
        if (l.x1 == l.x2) connectors.push_back(l);
      }
      std::vector<DendrogramConnector> drawn;
      for (const DendrogramConnector& c : drawings[k].connectors) {
        // A connector that stays on its row has no height and would upset the count against the
        // file's vertical lines, so it is left out.
        if (c.row_from != c.row_to) drawn.push_back(c);
      }
      ASSERT_EQ(drawn.size(), connectors.size()) << name;
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i].x, connectors[i].x1, 1e-5 * std::max(1.0, drawn[i].x)) << name;
        EXPECT_EQ(drawn[i].row_from, connectors[i].y1) << name;
        EXPECT_EQ(drawn[i].row_to, connectors[i].y2) << name;
      }
    }
    // The first number past the last drawing must have no file, or the graph files would hold a
    // neurite that the pictures lack.
    EXPECT_FALSE(std::filesystem::exists("in" + std::to_string(drawings.size() + 1) + ".gph"));
  }
}

TEST(PictureDendrograms, DigitizedOnesByHand) {
  Options options;
  options.label = "slice <3>";
  const testing::Converted c = testing::convert(branched_cell(), options, "cell.qmx");
  const auto drawings = digitized_dendrograms(c.morphology(), options);
  ASSERT_EQ(drawings.size(), 2u);
  const DendrogramDrawing& d = drawings[0];
  EXPECT_EQ(d.neurite_number, 1);
  EXPECT_EQ(d.type, NeuriteType::dendrite);
  // 15 + 15 + 30 + 10 along the main path and 20 on the side branch.
  EXPECT_DOUBLE_EQ(d.total_length, 90);
  EXPECT_EQ(d.info_lines, std::vector<std::string>{"digitized data of cell.qmx slice <3>; paths "
                                                   "labelled with their point numbers"});
  // Each segment a piece, as thick as the mean of its ends: 3, 3, then 3 to 4.5, 4.5.
  ASSERT_EQ(d.lines.size(), 5u);
  // The fourth piece runs between two points of 4.5. The last is the side branch, from 3 at point
  // 12 to 2 at point 15, so (3 + 2) / 2 = 2.5.
  const double diams[] = {3, 3, 3.75, 4.5, 2.5};
  const int rows[] = {8, 8, 8, 8, 12};
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    EXPECT_DOUBLE_EQ(d.lines[i].diam, diams[i]) << i;
    EXPECT_EQ(d.lines[i].row, rows[i]) << i;
  }
  // The x of a dendrogram is the path length from the neurite's start, not the coordinate in the
  // cell. Point 12 lies at x = 40 in the cell but 30 um along the path, and its side branch ends
  // at 30 + 20 = 50.
  EXPECT_DOUBLE_EQ(d.lines[4].x_start, 30);
  EXPECT_DOUBLE_EQ(d.lines[4].x_end, 50);
  EXPECT_EQ(drawings[1].neurite_number, 2);
  EXPECT_DOUBLE_EQ(drawings[1].total_length, 6);
}

TEST(PictureDendrograms, TranslatedOnesFollowTheOutputGraphFiles) {
  for (const std::string& text : {branched_cell(), example_cell()}) {
    const Options options = lorma_entire_branch(10);
    const testing::Converted c = testing::convert(text, options);
    // The diagram is optional and the pictures need one, so the test stops here if these options
    // give none.
    const auto diagram = build_output_diagram(c.morphology(), c.model, options);
    ASSERT_TRUE(diagram.has_value());
    const auto drawings = translated_dendrograms(c.morphology(), c.model, *diagram, options);
    testing::ScratchDirectory scratch;
    draw_lorma_neuron(c.model.lorma);
    ASSERT_FALSE(drawings.empty());
    for (std::size_t k = 0; k < drawings.size(); ++k) {
      const std::string name = "out" + std::to_string(k + 1) + ".gph";
      ASSERT_TRUE(std::filesystem::exists(name));
      // The diagram starts its trees where the soma ends.
      expect_same_branches(branches_of(drawings[k]),
                           branches_of(graph_lines(name), c.morphology().soma_length), name);
      EXPECT_EQ(drawings[k].neurite_number, static_cast<int>(k) + 1);
      double length = 0;
      // The total must agree with the pieces as drawn, so a piece lost or drawn twice shows up
      // here even where the ends of the branches still match.
      for (const DendrogramLine& l : drawings[k].lines) length += l.x_end - l.x_start;
      EXPECT_NEAR(drawings[k].total_length, length, 1e-9 * length);
      for (const DendrogramConnector& con : drawings[k].connectors) {
        EXPECT_LE(con.row_from, con.row_to);
        EXPECT_GE(con.row_from, drawings[k].lines.front().row);  // never from another tree
      }
    }
    // As with the digitized trees, no graph file may be left over without a drawing.
    EXPECT_FALSE(std::filesystem::exists("out" + std::to_string(drawings.size() + 1) + ".gph"));
  }
}

TEST(PictureDendrograms, TranslatedTreesNameTheNeuriteTheyComeFrom) {
  // The second neurite has no length, so the third one's tree is the second.
  const std::string text = testing::qmx_listing(
      qmx_line(1, "MTO", 0, 0, 0) + qmx_line(2, " NE", 10, 0, 0) + qmx_line(3, "MTO", 0, 0, 0) +
      qmx_line(4, " NE", 0, 0, 0) + qmx_line(5, "MTO", 0, 0, 0) + qmx_line(6, " NE", 0, 20, 0));
  const Options options = lorma_entire_branch(0);
  const testing::Converted c = testing::convert(text, options);
  const auto diagram = build_output_diagram(c.morphology(), c.model, options);
  ASSERT_TRUE(diagram.has_value());
  const auto drawings = translated_dendrograms(c.morphology(), c.model, *diagram, options);
  ASSERT_EQ(drawings.size(), 2u);
  EXPECT_EQ(drawings[0].neurite_number, 1);
  // The number is the neurite's place in the cell, not the drawing's place in the list: the second
  // drawing is neurite 3, because neurite 2 has both its points in one place.
  EXPECT_EQ(drawings[1].neurite_number, 3);
  EXPECT_DOUBLE_EQ(drawings[1].total_length, 20);
  // A position of 0 means that the line begins with these words; the rest of it is not checked.
  EXPECT_EQ(drawings[1].info_lines.at(0).find("translation of cell into "), 0u);
}

// The pieces of one row as (how far along the row it reaches, region), one per stretch of
// a region.
using Stretches = std::vector<std::pair<double, NeuriteType>>;

// Merges neighbouring pieces of one region and keeps how far each stretch reaches from the row's
// start. Pieces of 0 to 5 and 5 to 15 in dendrite, then 15 to 30 in axon, give {15, dendrite} and
// {30, axon}. The pieces of a row must come in order along it.
Stretches stretches_of(const DendrogramDrawing& d, int row) {
  Stretches stretches;
  double start = 0;
  for (const DendrogramLine& l : d.lines) {
    if (l.row != row) continue;
    // Measuring from the first piece takes out the offset of the row, so digitized and translated
    // trees can be held against the same numbers.
    if (stretches.empty()) start = l.x_start;
    // A piece without a region of its own counts as the neurite's type.
    const NeuriteType region = l.region.value_or(d.type);
    if (!stretches.empty() && stretches.back().second == region) {
      stretches.back().first = l.x_end - start;
    } else {
      stretches.push_back({l.x_end - start, region});
    }
  }
  return stretches;
}

void expect_stretches(const Stretches& got, const Stretches& want, const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << where << " " << i;
    EXPECT_EQ(got[i].second, want[i].second) << where << " " << i;
  }
}

// Adds up over all rows, so the result does not depend on where the pieces are cut. This lets the
// translated trees be compared with the digitized ones, whose cuts are elsewhere.
std::map<NeuriteType, double> length_by_region(const DendrogramDrawing& d) {
  std::map<NeuriteType, double> lengths;
  for (const DendrogramLine& l : d.lines) lengths[l.region.value_or(d.type)] += l.x_end - l.x_start;
  return lengths;
}

// Points typed one by one: both dendrograms draw each piece in its region, as the picture of
// the cell does. The first neurite's path is 15 um of dendrite, then 15 um of axon; the second
// one's starts apical, dendrite, apical, and branches into apical, dendrite and axon.
TEST(PictureDendrograms, PiecesAreDrawnInTheirRegions) {
  using enum NeuriteType;
  const std::string text =
      testing::read_file(std::string(ARBORIX_TEST_DATA) + "/swc/typed_points.swc");
  const testing::Converted typed = testing::convert(text, Options{});
  const auto digitized = digitized_dendrograms(typed.morphology(), Options{});
  ASSERT_EQ(digitized.size(), 3u);
  expect_stretches(stretches_of(digitized[0], 8), {{15, dendrite}, {30, axon}}, "in1");
  expect_stretches(stretches_of(digitized[1], 8), {{5, apical}, {10, dendrite}, {25, apical}},
                   "in2");
  std::vector<NeuriteType> branches;
  for (const DendrogramConnector& c : digitized[1].connectors) {
    // Taking the value throws if a connector has no region, so the test also fails when the
    // regions are not filled in.
    if (c.row_from != c.row_to) branches.push_back(c.region.value());
  }
  EXPECT_EQ(branches, (std::vector<NeuriteType>{dendrite, axon}));
  // The third neurite is read as an axon, but all its pieces are dendrite.
  EXPECT_EQ(digitized[2].type, axon);
  EXPECT_EQ(length_by_region(digitized[2]), (std::map<NeuriteType, double>{{dendrite, 10}}));

  // One interval per branch, four of 3.75 um that end where the axon begins, five of 6 um of
  // which the third holds the change: an interval is cut where its region changes.
  for (const double max_length : {100.0, 4.0, 7.0}) {
    // With a limit of 7, the path of 30 um is divided into five intervals of 6. The third runs
    // from 12 to 18 and must be cut at 15, where dendrite turns to axon.
    const Options options = lorma_entire_branch(max_length);
    const testing::Converted c = testing::convert(text, options);
    const auto diagram = build_output_diagram(c.morphology(), c.model, options);
    ASSERT_TRUE(diagram.has_value());
    const auto translated = translated_dendrograms(c.morphology(), c.model, *diagram, options);
    ASSERT_EQ(translated.size(), digitized.size());
    const std::string where = "max length " + std::to_string(max_length);
    // The row is read from the drawing instead of being fixed at 8 as above, so the check does not
    // depend on how the translated trees number their rows.
    const int first_row = translated[0].lines.at(0).row;
    expect_stretches(stretches_of(translated[0], first_row), {{15, dendrite}, {30, axon}}, where);
    for (std::size_t k = 0; k < translated.size(); ++k) {
      const auto want = length_by_region(digitized[k]);
      const auto got = length_by_region(translated[k]);
      ASSERT_EQ(got.size(), want.size()) << where << " neurite " << k + 1;
      for (const auto& [region, length] : want) {
        EXPECT_NEAR(got.at(region), length, 1e-9) << where << " neurite " << k + 1;
      }
    }
  }
}

std::vector<double> xs_of(const PictureNeurite& n) {
  std::vector<double> xs;
  for (const PicturePoint& p : n.points) xs.push_back(p.at.x);
  return xs;
}

TEST(PictureCell, EveryPointWithItsParentTheSomaAndTheTotals) {
  Options options;
  options.label = "slice 3";
  const testing::Converted c = testing::convert(branched_cell(), options, "cell.qmx");
  CellDrawing d = cell_drawing(c.morphology(), c.model, options);
  EXPECT_EQ(d.title, "cell.qmx slice 3");
  // The length is 90 + 6 um. The tree points are the 6 and 2 of the two neurites; the four points
  // of the soma's outline are not among them.
  EXPECT_EQ(d.info_lines,
            (std::vector<std::string>{
                "2 primary neurites, 3 branches totaling 96 µm in length, 962.898 µm² in area",
                "8 tree points translated to 5 segments (KALVEN)"}));
  EXPECT_FALSE(d.shade_sections);
  ASSERT_EQ(d.neurites.size(), 2u);
  // The child line before the side branch, each point after its parent.
  const PictureNeurite& n = d.neurites[0];
  // The order is depth first: after branch point 12 at x = 40 the line goes on to 70 and 80, and
  // only then comes point 15, again at x = 40.
  EXPECT_EQ(xs_of(n), (std::vector<double>{10, 25, 40, 70, 80, 40}));
  std::vector<int> parents;
  for (const PicturePoint& p : n.points) parents.push_back(p.parent);
  // Parents are indices into the same list, with -1 for the first point. The last point hangs from
  // index 2, which is point 12.
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, 2, 3, 2}));
  EXPECT_DOUBLE_EQ(n.points[3].diam, 4.5);
  EXPECT_EQ(d.neurites[1].points.size(), 2u);
  // Seen from above, the outline as traced; from the side, the soma rebuilt from it.
  EXPECT_EQ(d.soma.outline.size(), 4u);
  EXPECT_TRUE(d.soma.points.empty());
  EXPECT_EQ(d.soma.outline[1].y, 10);
  options.view = View::xz;
  d = cell_drawing(c.morphology(), c.model, options);
  EXPECT_TRUE(d.soma.outline.empty());
  ASSERT_EQ(d.soma.points.size(), c.morphology().soma_points.size());
  for (std::size_t i = 0; i < d.soma.points.size(); ++i) {
    // The rebuilt soma is a single chain: each point hangs from the one before it, and the first
    // has -1.
    EXPECT_EQ(d.soma.points[i].parent, static_cast<int>(i) - 1);
  }
  EXPECT_EQ(d.view, View::xz);
}

// A cell without a soma: its stand-in is drawn, marked as one, in every view.
TEST(PictureCell, AStandInSomaIsMarkedAndDrawnInEveryView) {
  // Two trees, rooted at points 1 and 3, with SWC types 3 and 2. No point has type 1, the soma, so
  // the reader has to put one in.
  const testing::Converted c =
      testing::convert("1 3 0 0 0 1 -1\n2 3 0 30 0 0.5 1\n3 2 4 0 0 1.5 -1\n4 2 40 0 0 1 3\n",
                       Options{}, "cell.swc");
  ASSERT_TRUE(c.morphology().soma_stand_in);
  for (const View view : {View::xy, View::xz}) {
    Options options;
    options.view = view;
    const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
    EXPECT_TRUE(d.soma.stand_in);
    EXPECT_TRUE(d.soma.outline.empty());
    EXPECT_EQ(d.soma.points.size(), c.morphology().soma_points.size());
  }
  // The model can be empty here because only the mark on the soma is looked at. The temporary
  // conversion lives to the end of this statement, long enough for the call to use its morphology.
  const CellDrawing traced =
      cell_drawing(testing::convert(branched_cell(), Options{}).morphology(), Model{}, Options{});
  EXPECT_FALSE(traced.soma.stand_in);
}

TEST(PictureCell, KalvenSectionsAreTheSectionsOfTheModel) {
  Options options;
  options.picture_sections = true;
  const testing::Converted c = testing::convert(branched_cell(), options);
  const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
  EXPECT_TRUE(d.shade_sections);
  EXPECT_EQ(d.info_lines.at(1),
            "8 tree points translated to 5 segments (KALVEN); sections in "
            "alternating shades");
  // Index 0 is point 10 and index 5 is point 15. Only whether sections are equal or differ is
  // checked, so their numbering is free to change.
  const auto& p = d.neurites[0].points;
  // Points 11, 12 | 13, 14 | 15: one section each, as the model's sections run.
  EXPECT_EQ(p[1].section, p[2].section);
  EXPECT_EQ(p[3].section, p[4].section);
  EXPECT_NE(p[2].section, p[3].section);
  EXPECT_NE(p[2].section, p[5].section);
  EXPECT_NE(p[3].section, p[5].section);
  EXPECT_EQ(c.model.neurites[0].sections.size(), 3u);
}

TEST(PictureCell, LormaIntervalsCutTheSegmentsWhereTheyMeet) {
  Options options = lorma_entire_branch(10);
  options.picture_sections = true;
  const testing::Converted c = testing::convert(branched_cell(), options);
  const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
  const PictureNeurite& n = d.neurites[0];
  // Seven intervals of 10 um along the path, two along the side branch from x = 40.
  EXPECT_EQ(xs_of(n), (std::vector<double>{10, 20, 25, 30, 40, 50, 60, 70, 80, 40, 40}));
  EXPECT_DOUBLE_EQ(n.points[10].at.y, 25);
  EXPECT_DOUBLE_EQ(n.points[9].at.y, 15);
  std::vector<int> sections;
  for (const PicturePoint& p : n.points) sections.push_back(p.section);
  // A section belongs to the piece that ends at the point, so the first point, with no piece, has
  // -1. The pieces ending at 25 and 30 share interval 2, and the side branch goes on counting with
  // 8 and 9.
  EXPECT_EQ(sections, (std::vector<int>{-1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9}));
  // A cut piece keeps the diameter of the segment it is cut from.
  EXPECT_DOUBLE_EQ(n.points[1].diam, 3);
  // This point at x = 50 is cut from the segment between points 12 and 13, which go from 3 to 4.5.
  // It takes the 4.5 of the segment's end and not a value in between.
  EXPECT_DOUBLE_EQ(n.points[5].diam, 4.5);
  // The first piece of the side branch starts at the branch point itself, index 4 at x = 40, and
  // not at the last point of the main line.
  EXPECT_EQ(n.points[9].parent, 4);
  // The second neurite's 6 um fit in one interval of at most 10, and the count carries on from the
  // 9 of the first neurite.
  EXPECT_EQ(d.neurites[1].points.back().section, 10);

  // Between digitized points with a bound above every segment: one interval a segment.
  options.accuracy = Accuracy::points;
  options.max_seg_length = 100;
  const testing::Converted points = testing::convert(branched_cell(), options);
  const CellDrawing by_points = cell_drawing(points.morphology(), points.model, options);
  // No segment is cut, so just the six digitized points remain.
  EXPECT_EQ(by_points.neurites[0].points.size(), 6u);
}

TEST(PictureCell, NeuritesKeepTheTypesTheReaderGave) {
  testing::Converted c = testing::convert(branched_cell(), Options{});
  // The types are replaced after the conversion, one per neurite, in the same morphology that both
  // kinds of picture are then filled from.
  c.loaded.morphology.neurite_types = {NeuriteType::apical, NeuriteType::axon};
  const CellDrawing d = cell_drawing(c.morphology(), c.model, Options{});
  EXPECT_EQ(d.neurites.at(0).type, NeuriteType::apical);
  EXPECT_EQ(d.neurites.at(1).type, NeuriteType::axon);
  const auto drawings = digitized_dendrograms(c.morphology(), Options{});
  EXPECT_EQ(drawings.at(0).type, NeuriteType::apical);
  EXPECT_EQ(drawings.at(1).type, NeuriteType::axon);
  EXPECT_EQ(dendrogram_title(drawings[1]), "Neurite 2: axon, total length 6 \xC2\xB5m");
}

// Points typed one by one: each segment is drawn in the region of the section that holds it,
// whatever the output syntax.
TEST(PictureCell, SegmentsTakeTheRegionOfTheirSection) {
  const std::string text =
      testing::read_file(std::string(ARBORIX_TEST_DATA) + "/swc/typed_points.swc");
  for (const OutputSyntax syntax : {OutputSyntax::kalven, OutputSyntax::lorma, OutputSyntax::swc}) {
    Options options;
    options.output_syntax = syntax;
    options.picture_sections = true;
    const testing::Converted c = testing::convert(text, options);
    const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
    ASSERT_EQ(d.neurites.size(), 3u);
    const PictureNeurite& first = d.neurites[0];
    ASSERT_EQ(first.regions.size(), first.points.size());
    std::vector<NeuriteType> by_point;
    // Starts at 1 because a region belongs to the piece leading to a point, and the first point
    // has none.
    for (std::size_t i = 1; i < first.points.size(); ++i) by_point.push_back(first.region(i));
    // Depth first, the child line first: 3, 4, 5, 6, then 7.
    using enum NeuriteType;
    EXPECT_EQ(by_point, (std::vector<NeuriteType>{dendrite, dendrite, axon, axon, dendrite}))
        << name_of(syntax).option;
    if (syntax != OutputSyntax::kalven) continue;
    for (const Section& s : c.model.neurites[0].sections) {
      // Follows the child links from the section's first point and leaves only after the last one
      // has been checked. The loop has no other end, so the last point must be reachable from the
      // first through children.
      for (const TreePoint* p = s.first;; p = p->child) {
        EXPECT_EQ(c.morphology().piece_region(*p, NeuriteType::dendrite), s.region);
        if (p == s.last) break;
      }
    }
  }
}

// Every interval of the model is drawn, as long as the model makes it, in every accuracy.
TEST(PictureCell, EveryIntervalIsDrawnAtItsLength) {
  for (const Accuracy accuracy :
       {Accuracy::entire_branch, Accuracy::branch_points, Accuracy::points}) {
    Options options = lorma_entire_branch(3);
    options.accuracy = accuracy;
    options.picture_sections = true;
    const testing::Converted c = testing::convert(example_cell(), options);
    const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
    // Indexed by the interval's number. Entry 0 is never added to, since the sections met below
    // must be at least 1.
    std::vector<double> drawn(static_cast<std::size_t>(c.model.n_segments), 0.0);
    for (const PictureNeurite& n : d.neurites) {
      for (const PicturePoint& p : n.points) {
        if (p.parent < 0) continue;
        ASSERT_GE(p.section, 1);
        ASSERT_LT(p.section, c.model.n_segments);
        // An interval that bends at digitized points is drawn in several pieces, so their straight
        // lengths are added up before the comparison.
        drawn[static_cast<std::size_t>(p.section)] +=
            distance(p.at, n.points[static_cast<std::size_t>(p.parent)].at);
      }
    }
    // One run stands for the intervals from first to last, both included, that share the length
    // dx.
    for (const DxInterval& run : c.model.lorma.dx_intervals) {
      for (int i = run.first; i <= run.last; ++i) {
        EXPECT_NEAR(drawn[static_cast<std::size_t>(i)], run.dx, 1e-6 * run.dx)
            << "interval " << i << ", accuracy " << static_cast<int>(accuracy);
      }
    }
  }
}

TEST(PictureCell, SwcOutputHasNoSectionsToShade) {
  Options options;
  options.output_syntax = OutputSyntax::swc;
  options.picture_sections = true;
  const testing::Converted c = testing::convert(branched_cell(), options);
  const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
  // Shading was asked for, yet the flag is off and the text below names no segments or sections.
  EXPECT_FALSE(d.shade_sections);
  EXPECT_EQ(d.info_lines.at(1), "8 tree points written as SWC");
}

TEST(PictureCell, ZeroLengthPointsPassTheShadeOn) {
  // A trifurcation digitized as two branch points at one place.
  const std::string text =
      testing::qmx_listing(qmx_line(1, "MTO", 0, 0, 0, 2) + qmx_line(2, " BP", 10, 0, 0, 2) +
                           qmx_line(3, " BP", 10, 0, 0, 2) + qmx_line(4, " NE", 20, 0, 0, 1) +
                           qmx_line(5, " NE", 10, 10, 0, 1) + qmx_line(6, " NE", 10, -10, 0, 1));
  Options options;
  options.picture_sections = true;
  const testing::Converted c = testing::convert(text, options);
  const CellDrawing d = cell_drawing(c.morphology(), c.model, options);
  const auto& p = d.neurites.at(0).points;
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[2].at.x, 10);  // point 3, no length
  // A piece without length takes the section of the point before it, which the three branches can
  // then be told apart from.
  EXPECT_EQ(p[2].section, p[1].section);
  for (std::size_t i = 3; i < p.size(); ++i) {
    EXPECT_NE(p[i].section, p[1].section) << i;
    // Index i is point i + 1. Points 4 and 5 grow from point 3, the latest branch point; the
    // ending after them goes back to the one before, and it is the only point with a negative y.
    EXPECT_EQ(p[i].parent, p[i].at.y < 0 ? 1 : 2) << i;  // point 6 grows from point 2
  }
}

// The failure is handed back unprinted: the driver prints it.
TEST(PictureFiles, AFileThatCannotBeWrittenIsNamedAndLeftOut) {
  testing::ScratchDirectory scratch;
  std::optional<RunError> failure;
  // Standard error is captured around the call to show that nothing is printed, while the full
  // message, line end included, comes back in the result.
  const std::string errors = testing::capture_stderr(
      [&] { failure = write_picture_file("no/such/dir/cell.svg", "<svg/>"); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->status, 16);
  EXPECT_EQ(failure->message, "arborix: no/such/dir/cell.svg: No such file or directory\n");
  EXPECT_EQ(errors, "");
  // An empty result means that the file was written.
  EXPECT_FALSE(write_picture_file("cell.svg", "<svg/>\n").has_value());
  EXPECT_EQ(testing::read_file("cell.svg"), "<svg/>\n");
}

// Hands on a null pointer when the options give no output diagram. The diagram is local, so the
// pointer holds only for the length of the call. An empty result means that no picture failed.
Failures draw_all(const Options& options, const testing::Converted& c) {
  const std::optional<Diagram> diagram = build_output_diagram(c.morphology(), c.model, options);
  return draw_pictures(options, c.morphology(), c.model, diagram ? &*diagram : nullptr);
}

TEST(PictureFiles, EveryPictureAskedForIsDrawn) {
  testing::ScratchDirectory scratch;
  Options options = lorma_entire_branch(10);
  options.to_fig = options.draw_input = options.draw_output = true;
  options.picture_name = "cell.svg";
  const testing::Converted c = testing::convert(branched_cell(), options);
  EXPECT_TRUE(draw_all(options, c).empty());
  for (const char* name : {"cell.svg", "in1.svg", "in2.svg", "out1.svg", "out2.svg"}) {
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("in3.svg"));
  // Over each entire branch only, as the graph files.
  std::filesystem::remove("out1.svg");
  // The earlier out1.svg was removed first, so that it cannot pass for a new one. Leaving the
  // output dendrograms out under this accuracy is not reported as a failure.
  options.accuracy = Accuracy::branch_points;
  const testing::Converted by_branch = testing::convert(branched_cell(), options);
  EXPECT_TRUE(draw_all(options, by_branch).empty());
  EXPECT_FALSE(std::filesystem::exists("out1.svg"));
}

// One picture that cannot be written leaves the others drawn; each failure comes back.
TEST(PictureFiles, AFailedPictureLeavesTheOthersDrawn) {
  testing::ScratchDirectory scratch;
  Options options = lorma_entire_branch(10);
  options.to_fig = options.draw_input = options.draw_output = true;
  options.picture_name = "no/such/dir/cell.svg";
  // A directory already has the name of the first picture, so that file cannot be opened for
  // writing.
  std::filesystem::create_directory("in1.svg");
  const testing::Converted c = testing::convert(branched_cell(), options);
  const Failures failures = draw_all(options, c);
  ASSERT_EQ(failures.size(), 2u);
  // The failures come in the order of drawing, with the dendrogram before the cell. Only the start
  // of this message is compared, since the reason after it comes from the system.
  EXPECT_TRUE(failures[0].message.starts_with("arborix: in1.svg: ")) << failures[0].message;
  EXPECT_EQ(failures[1].message, "arborix: no/such/dir/cell.svg: No such file or directory\n");
  for (const char* name : {"in2.svg", "out1.svg", "out2.svg"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
  }
}

}  // namespace
}  // namespace arborix
