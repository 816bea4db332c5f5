#include "output/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace arborix {
namespace {

// A typed cell: a tapering soma of three points in a row (no three-point sphere), an axon
// of three points, a basal dendrite that forks, an apical dendrite of two points.
constexpr std::string_view kCell =
    "# a typed cell\n"
    "1 1 0 0 0 1 -1\n"
    "2 1 3 0 0 2.5 1\n"
    "3 1 7 1 0 0.5 2\n"
    "4 2 0 -2 0 0.5 1\n"
    "5 2 0 -10 1 0.4 4\n"
    "6 2 2 -20 1 0.25 5\n"
    "7 3 -2 0 0 1 1\n"
    "8 3 -12 0 0 0.75 7\n"
    "9 3 -20 6 0 0.5 8\n"
    "10 3 -20 -6 3 0.5 8\n"
    "11 4 7 3 0 1.5 3\n"
    "12 4 7 40 -2 1 11\n";

struct Line {
  int id, type;
  double x, y, z, r;
  int parent;
};

std::vector<Line> lines_of(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<Line> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('#')) continue;
    Line l{};
    std::istringstream(line) >> l.id >> l.type >> l.x >> l.y >> l.z >> l.r >> l.parent;
    lines.push_back(l);
  }
  return lines;
}

// Worked out from the file's own numbers, piece by piece: the lateral area of each frustum
// between a point and its parent, and its length; a neurite's first piece hangs from the
// soma, which adds no piece of its own.
struct Sums {
  double length = 0, area = 0;
};

TEST(Report, SomaAndRegionsAreTheFrustumsOfTheFilesPoints) {
  const std::vector<Line> lines = lines_of(kCell);
  std::map<int, Line> by_id;
  for (const Line& l : lines) by_id[l.id] = l;
  const auto frustum = [](const Line& a, const Line& b) {
    const double length = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                    (a.z - b.z) * (a.z - b.z));
    return std::pair{length, std::numbers::pi * (a.r + b.r) *
                                 std::sqrt((a.r - b.r) * (a.r - b.r) + length * length)};
  };
  Sums soma;
  std::map<int, Sums> by_type;
  for (const Line& l : lines) {
    if (l.parent < 0) continue;
    const Line& parent = by_id[l.parent];
    const auto [length, area] = frustum(parent, l);
    if (l.type == 1) {
      soma.length += length;
      soma.area += area;
    } else if (parent.type != 1) {
      by_type[l.type].length += length;
      by_type[l.type].area += area;
    }
  }

  const testing::Converted c = testing::convert(kCell, Options{}, "cell.swc");
  const CellReport r = cell_report(c.morphology(), c.model, c.model.n_segments);
  EXPECT_EQ(r.soma.points, 3);
  EXPECT_NEAR(r.soma.area_um2, soma.area, 1e-9 * soma.area);
  EXPECT_FALSE(r.soma.stand_in);
  EXPECT_EQ(r.soma.diameter_um, c.morphology().soma_diam);

  struct Expected {
    Region region;
    int type, sections;
    long long points;
  };
  // Points as the model lists them: each section repeats the point it starts from.
  for (const Expected& e : {Expected{Region::axonal, 2, 1, 3}, Expected{Region::basal, 3, 3, 6},
                            Expected{Region::apical, 4, 1, 2}}) {
    SCOPED_TRACE(kRegionNames[static_cast<std::size_t>(e.region)]);
    const RegionReport& got = r.regions[static_cast<std::size_t>(e.region)];
    EXPECT_EQ(got.sections, e.sections);
    EXPECT_EQ(got.points, e.points);
    EXPECT_NEAR(got.length_um, by_type[e.type].length, 1e-9 * by_type[e.type].length);
    EXPECT_NEAR(got.area_um2, by_type[e.type].area, 1e-9 * by_type[e.type].area);
  }
  EXPECT_EQ(r.totals.neurites, 3);
  EXPECT_EQ(r.totals.branches, 4);
  EXPECT_EQ(r.totals.sections, 5);
  EXPECT_EQ(r.totals.segments, c.model.n_segments);
  EXPECT_NEAR(r.totals.length_um, c.model.total_length, 1e-9 * c.model.total_length);
  EXPECT_NEAR(r.totals.area_um2, by_type[2].area + by_type[3].area + by_type[4].area,
              1e-9 * r.totals.area_um2);
}

// A legacy cell's neurites are basal; a stand-in soma says so.
TEST(Report, LegacyNeuritesAreBasalAndAStandInIsNamed) {
  const testing::Converted c = testing::convert(
      " */ \n1 S 0 0 0 0\n2 T 0 0 0 0\n3 B 0 6 0 2\n4 C 0 16 0 2\n5 T 0 26 0 1\n", Options{});
  const CellReport r = cell_report(c.morphology(), c.model, c.model.n_segments);
  EXPECT_TRUE(r.soma.stand_in);
  EXPECT_NEAR(r.soma.area_um2, std::numbers::pi * 4, 1e-12);  // 2 um wide, 2 um long
  EXPECT_EQ(r.regions[static_cast<std::size_t>(Region::axonal)].sections, 0);
  EXPECT_EQ(r.regions[static_cast<std::size_t>(Region::apical)].sections, 0);
  EXPECT_EQ(r.regions[static_cast<std::size_t>(Region::basal)].sections, r.totals.sections);
  EXPECT_GT(r.totals.sections, 0);
}

// A Douglas 2D dendrogram is laid out with steps that join a branch to its parent's row:
// the loaded model is longer than the listing, and the report measures the model. Worked
// out from the written points: 0.7 um; 0.3 + 1.37 um; 0 + 1.09 um.
TEST(Report, LengthsAreThoseOfTheWrittenPointsAlsoForALegacyLayout) {
  const testing::Converted c = testing::convert(
      "tiny dendrogram\n"
      "branchID br.ord. seglth segdiam term\n"
      "0          0                   0.001558  0.001120 som\n"
      "1          1                   0.000070  0.000040 bp \n"
      "2          2                   0.000109  0.000050 ne \n"
      "3          2                   0.000137  0.000040 ne \n"
      "end 1 1 1 1 \n",
      Options{});
  const CellReport r = cell_report(c.morphology(), c.model, c.model.n_segments);
  const RegionReport& basal = r.regions[static_cast<std::size_t>(Region::basal)];
  ASSERT_EQ(basal.sections, 3);
  EXPECT_NEAR(basal.length_um, 0.7 + 1.67 + 1.09, 1e-9);
  EXPECT_NEAR(r.totals.length_um, basal.length_um, 1e-12);
  EXPECT_NEAR(c.model.total_length, 3.16, 1e-9);  // the listing's own length, as the header has it
}

TEST(Report, WarningsKeepTheLineTheyNameAfterTheInputsName) {
  CollectedWarnings printed;
  ReportedWarnings reported(printed, "line 5.swc");
  reported.warn(WarningKind::input,
                "arborix: WARNING: line 5.swc: z field \"1,5\" in line 8 is not a decimal "
                "number; 1 is used\n");
  reported.warn(WarningKind::input, "arborix: WARNING: line 5.swc: no soma of any size\n");
  reported.warn(WarningKind::program, "\nWARNING: recompile lorma with NSEG >= 4001\n\n");
  ASSERT_EQ(reported.warnings.size(), 3u);
  EXPECT_EQ(reported.warnings[0].line, 8);
  EXPECT_EQ(reported.warnings[0].message.back(), 'd');
  EXPECT_EQ(reported.warnings[1].line, std::nullopt);
  EXPECT_EQ(reported.warnings[2].message, "WARNING: recompile lorma with NSEG >= 4001");
  EXPECT_EQ(printed.entries.size(), 3u);  // each passed on as it came
}

// Names and messages are any bytes; the report stays valid UTF-8 JSON.
TEST(Report, AFailedRunAndBytesThatAreNoUtf8) {
  RunReport report;
  report.input = "bad\xff.swc";
  report.status = 1;
  report.error = "bad\xff.swc: invalid number in line 3";
  const std::string text = report_text(report);
  EXPECT_EQ(text.find('\xff'), std::string::npos);
  EXPECT_NE(text.find("\"input\": \"bad\xef\xbf\xbd.swc\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"input_syntax\": null"), std::string::npos);
  EXPECT_NE(text.find("\"outputs\": []"), std::string::npos);
  EXPECT_NE(text.find("\"soma\": null"), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n"));
}

}  // namespace
}  // namespace arborix
