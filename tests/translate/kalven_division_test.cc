#include "translate/kalven_division.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/qmx_text.h"
#include "support/test_support.h"
#include "translate/translate.h"

namespace arborix {
namespace {

using testing::qmx_line;

// A cell read from QMX text and translated for KALVEN output with the driver's presets.
struct Translated {
  // Stays first: members are initialised in declaration order, and the references below bind into
  // this one. A copied Translated would still refer to the model of its source.
  const testing::Converted converted;
  const Model& model = converted.model;
  const Neurites& neurites = model.neurites;
  const std::string& warnings = converted.warnings;  // what the translation warned about

  // The default limit of 0 leaves sections undivided, so most tests can expect one segment per
  // section.
  explicit Translated(const std::string& points, double max_seg_length = 0)
      : converted(testing::convert(testing::qmx_listing(points), options(max_seg_length))) {}

  // Static because the constructor calls it before any member exists; the totals test also uses it
  // without a Translated.
  static Options options(double max_seg_length) {
    Options o;
    o.output_syntax = OutputSyntax::kalven;
    o.accuracy = Accuracy::entire_branch;
    o.quiet = true;
    o.max_seg_length = max_seg_length;
    o.picture_sections = true;  // keeps the places of the points, which the tests look at
    return o;
  }

  // Both at() calls throw on a bad index, so a missing section fails the test instead of reading
  // past the list.
  const Section& section(std::size_t neurite, std::size_t index) const {
    return neurites.at(neurite).sections.at(index);
  }
  // Where the point with this number lies in the sections.
  SectionPlace place(int number) const {
    // The number is the one given to qmx_line; it is looked up in the morphology first, since the
    // model places tree points, not numbers.
    return model.section_place(testing::point_numbered(converted.morphology(), number));
  }
};

// Parents are indices into the same neurite's section list, with -1 for a section that has no
// parent.
std::vector<int> parents(const Neurite& neurite) {
  std::vector<int> result;
  for (const Section& s : neurite.sections) result.push_back(s.parent);
  return result;
}

// The position along the parent where each section attaches: 0 is its start, 1 its end.
std::vector<double> parent_xs(const Neurite& neurite) {
  std::vector<double> result;
  for (const Section& s : neurite.sections) result.push_back(s.parent_x);
  return result;
}

// The x, y of each point of the section, enough to tell the points of these fixtures apart.
std::vector<std::pair<double, double>> places(const Section& section) {
  // Points that differ only in z or diameter come out equal here, so such differences need checks
  // of their own.
  std::vector<std::pair<double, double>> result;
  for (const XyzdPoint& p : testing::xyzd_points(section)) result.emplace_back(p.x, p.y);
  return result;
}

using Places = std::vector<std::pair<double, double>>;

TEST(KalvenDivision, UnbranchedNeuriteIsOneSectionFromTheRoot) {
  // The segments measure 5, 12 and 5: a 3-4-5 step, a step in z alone, and another 3-4-5 step, 22
  // in all.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 2) + qmx_line(2, "CP", 3, 4, 0, 2) +
                     qmx_line(3, "CP", 3, 4, 12, 1.5) + qmx_line(4, "NE", 6, 8, 12, 1));
  ASSERT_EQ(t.neurites.size(), 1u);
  const Neurite& n = t.neurites[0];
  EXPECT_EQ(n.name, "dendrite_1");
  ASSERT_EQ(n.sections.size(), 1u);
  const Section& s = n.sections[0];
  EXPECT_EQ(s.parent, -1);
  EXPECT_EQ(s.parent_x, 0.0);
  EXPECT_EQ(s.length, 22.0);
  EXPECT_EQ(s.nseg, 1);
  EXPECT_EQ(places(s), (Places{{0, 0}, {3, 4}, {3, 4}, {6, 8}}));
  EXPECT_EQ(testing::xyzd_points(s)[0].diam, 2.0);
  EXPECT_EQ(testing::xyzd_points(s)[2].diam, 1.5);
  // Places are fractions of the section's length: 5 of 22 at point 2, then 5 + 12 = 17 of 22 at
  // point 3.
  EXPECT_EQ(t.place(2).x, 5.0 / 22);
  EXPECT_EQ(t.place(3).x, 17.0 / 22);
  EXPECT_EQ(t.place(4).x, 1.0);
  EXPECT_EQ(t.place(4).neurite, 0);
  EXPECT_EQ(t.place(1).neurite, -1);  // the root lies in no section
  // The model counts one segment besides those of the sections, so a single section with nseg 1
  // gives 2.
  EXPECT_EQ(t.model.n_segments, 2);
  EXPECT_EQ(t.warnings, "");
}

TEST(KalvenDivision, BifurcationGivesSideBranchBeforeContinuation) {
  // Point 3 follows the branch point directly and is its child line; point 4 comes after that line
  // has ended and so is the side branch.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 2) + qmx_line(2, "BP", 0, 10, 0, 2) +
                     qmx_line(3, "NE", 0, 20, 0, 1) + qmx_line(4, "NE", 10, 10, 0, 1));
  const Neurite& n = t.neurites.at(0);
  ASSERT_EQ(n.sections.size(), 3u);
  EXPECT_EQ(parents(n), (std::vector<int>{-1, 0, 0}));
  EXPECT_EQ(parent_xs(n), (std::vector<double>{0, 1, 1}));
  EXPECT_EQ(places(n.sections[0]), (Places{{0, 0}, {0, 10}}));
  EXPECT_EQ(places(n.sections[1]), (Places{{0, 10}, {10, 10}}));  // the side branch
  EXPECT_EQ(places(n.sections[2]), (Places{{0, 10}, {0, 20}}));   // the child line
  EXPECT_EQ(t.place(2).x, 1.0);
  EXPECT_EQ(t.model.n_segments, 4);
}

TEST(KalvenDivision, SegmentCountIsTheCeilingOfLengthOverLimit) {
  struct Case {
    double length;
    double limit;
    int nseg;
  };
  // 100 / 25 is exactly 4 and must not round up to 5, while 100.5 / 25 = 4.02 does give 5. A limit
  // of 0 leaves the section whole, and a length below the limit still gets one segment.
  for (const Case c : {Case{100, 25, 4}, Case{100.5, 25, 5}, Case{100, 0, 1}, Case{24, 25, 1}}) {
    const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "NE", c.length, 0, 0, 1),
                       c.limit);
    EXPECT_EQ(t.section(0, 0).nseg, c.nseg) << c.length << " over " << c.limit;
    EXPECT_EQ(t.model.n_segments, 1 + c.nseg);
  }
}

TEST(KalvenDivision, ATinyShareOfTheLimitStillMakesOneSegment) {
  // 1e-150 over a limit of about 1e150.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "NE", 1e-150, 0, 0, 1) +
                     qmx_line(3, "MTO", 0, 0, 0, 1) + qmx_line(4, "NE", 1e150, 0, 0, 1));
  // The squares of these lengths, 1e-300 and 1e300, still fit a double, so neither distance need
  // vanish or overflow. The count must not fall to 0 however small the ratio.
  EXPECT_EQ(t.section(0, 0).nseg, 1);
  EXPECT_EQ(t.model.n_segments, 3);
}

// The simulator refuses a section of more than 32767 segments: whichever bound asks for more,
// the section gets 32767 and one warning, and the total counts what is written. Three
// neurites of 40000, 32767 and 32768 um at diameter 2, every bound 1 um.
TEST(KalvenDivision, ASectionPastTheSegmentLimitIsCutToItWithAWarning) {
  const std::string cell =
      "1 1 0 0 0 10 -1\n"
      "2 3 0 10 0 1 1\n"
      "3 3 0 40010 0 1 2\n"
      "4 3 10 0 0 1 1\n"
      "5 3 32777 0 0 1 4\n"
      "6 3 -10 0 0 1 1\n"
      "7 3 -32778 0 0 1 6\n";
  struct Case {
    const char* bound;
    double max_length;
    int segments;
    double diam_factor;
  };
  for (const Case c :
       {Case{"--max-length", 1, 1, 0}, Case{"--segments", 0, 40000 + 32767 + 32768, 0},
        Case{"--diam-factor", 0, 1, 0.5}}) {
    Options o;
    o.quiet = true;
    o.max_seg_length = c.max_length;
    o.n_requested = c.segments;
    o.max_seg_diam_factor = c.diam_factor;
    const testing::Converted t = testing::convert(cell, o, "cell.swc");
    ASSERT_EQ(t.loaded.status, 0) << t.loaded.errors;
    std::vector<int> nseg;
    for (const Neurite& n : t.model.neurites) nseg.push_back(n.sections.at(0).nseg);
    EXPECT_EQ(nseg, (std::vector<int>{32767, 32767, 32767})) << c.bound;
    EXPECT_EQ(t.model.n_segments, 1 + 3 * 32767) << c.bound;
    EXPECT_EQ(t.warnings,
              "arborix: WARNING: cell.swc: the segment length bound gives section dendrite_1[0] "
              "more than 32767 segments; it gets 32767\n"
              "arborix: WARNING: cell.swc: the segment length bound gives section dendrite_3[0] "
              "more than 32767 segments; it gets 32767\n")
        << c.bound;
  }
}

TEST(KalvenDivision, SpinePointsAreMarkedButNeverAsStartLocation) {
  // Point 3 is a branch point given a negative diameter: a spine point too.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 2) + qmx_line(2, "SB", 5, 0, 0, 1) +
                     qmx_line(3, "BP", 10, 0, 0, -1) + qmx_line(4, "NE", 20, 0, 0, 1) +
                     qmx_line(5, "NE", 10, 10, 0, 1));
  auto spines = [](const Section& s) {
    std::vector<int> result;
    for (const XyzdPoint& p : testing::xyzd_points(s)) result.push_back(p.spine);
    return result;
  };
  // Point 3 ends section 0, where it is marked, and is repeated as the first point of sections 1
  // and 2, where it is not. Its spine is thus marked once rather than three times.
  EXPECT_EQ(spines(t.section(0, 0)), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(spines(t.section(0, 1)), (std::vector<int>{0, 0}));
  EXPECT_EQ(spines(t.section(0, 2)), (std::vector<int>{0, 0}));
  // The minus sign only flags the spine; the diameter itself is kept as 1.
  EXPECT_EQ(testing::xyzd_points(t.section(0, 1))[0].diam, 1.0);
}

TEST(KalvenDivision, BranchPointStartingABranchMakesAOnePointSection) {
  // 2 and 3 are branch points, 3 the child of 2; 6 hangs off 2, 5 off 3.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "BP", 0, 10, 0, 1) +
                     qmx_line(3, "BP", 0, 20, 0, 1) + qmx_line(4, "NE", 0, 30, 0, 1) +
                     qmx_line(5, "NE", 10, 20, 0, 1) + qmx_line(6, "NE", 10, 10, 0, 1));
  const Neurite& n = t.neurites.at(0);
  ASSERT_EQ(n.sections.size(), 5u);
  // Side branch 6 takes index 1 and the stretch from 2 to 3 index 2, so both sections leaving
  // point 3 have parent 2. Section 2 has just point 3 besides its start location.
  EXPECT_EQ(parents(n), (std::vector<int>{-1, 0, 0, 2, 2}));
  EXPECT_EQ(places(n.sections[1]), (Places{{0, 10}, {10, 10}}));
  EXPECT_EQ(places(n.sections[2]), (Places{{0, 10}, {0, 20}}));
  EXPECT_EQ(places(n.sections[3]), (Places{{0, 20}, {10, 20}}));
  EXPECT_EQ(places(n.sections[4]), (Places{{0, 20}, {0, 30}}));
}

TEST(KalvenDivision, NeuritesAreNamedFromOneAndNumberTheirSectionsApart) {
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "NE", 0, 10, 0, 1) +
                     qmx_line(3, "MTO", 5, 0, 0, 1) + qmx_line(4, "BP", 5, -10, 0, 1) +
                     qmx_line(5, "NE", 5, -20, 0, 1) + qmx_line(6, "NE", 15, -10, 0, 1));
  ASSERT_EQ(t.neurites.size(), 2u);
  EXPECT_EQ(t.neurites[0].name, "dendrite_1");
  EXPECT_EQ(t.neurites[1].name, "dendrite_2");
  EXPECT_EQ(parents(t.neurites[0]), (std::vector<int>{-1}));
  // Parent indices begin again in each neurite: the 0s here mean the first section of dendrite_2,
  // not that of dendrite_1.
  EXPECT_EQ(parents(t.neurites[1]), (std::vector<int>{-1, 0, 0}));
  EXPECT_EQ(t.place(2).neurite, 0);
  // The index in a place counts from 0, while the names count from 1.
  EXPECT_EQ(t.place(6).neurite, 1);
  // One, plus one section in the first neurite and three in the second.
  EXPECT_EQ(t.model.n_segments, 5);
}

TEST(KalvenDivision, NoNeuritesLeavesTheListEmpty) {
  const Translated t(qmx_line(1, "SOS", 0, 0, 0, 0) + qmx_line(2, "SCP", 10, 0, 0, 0) +
                     qmx_line(3, "SOE", 10, 10, 0, 0));
  EXPECT_TRUE(t.neurites.empty());
  // The soma outline alone creates no neurite, and the count keeps its base of one.
  EXPECT_EQ(t.model.n_segments, 1);
}

TEST(KalvenDivision, BranchesBeyondAZeroLengthBranchAttachWhereItWould) {
  // 4 is the side branch of 2 and lies on it; 5 and 6 continue from 4.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "BP", 0, 10, 0, 1) +
                     qmx_line(3, "NE", 10, 10, 0, 1) + qmx_line(4, "BP", 0, 10, 0, 1) +
                     qmx_line(5, "NE", 0, 20, 0, 1) + qmx_line(6, "NE", -10, 10, 0, 1));
  const Neurite& n = t.neurites.at(0);
  ASSERT_EQ(n.sections.size(), 4u);
  // The stretch from 2 to 4 gets no section, so 6 and 5 attach to the end of section 0 as if they
  // left point 2. They still come before 3, because they lie on the side branch.
  EXPECT_EQ(parents(n), (std::vector<int>{-1, 0, 0, 0}));
  EXPECT_EQ(parent_xs(n), (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(places(n.sections[1]), (Places{{0, 10}, {-10, 10}}));
  EXPECT_EQ(places(n.sections[2]), (Places{{0, 10}, {0, 20}}));
  EXPECT_EQ(places(n.sections[3]), (Places{{0, 10}, {10, 10}}));
  EXPECT_EQ(t.place(4).neurite, 0);
  // Point 4 has no section of its own and is placed at the end of section 0, where it lies.
  EXPECT_EQ(t.place(4).x, 1.0);
  EXPECT_EQ(t.model.n_segments, 5);
  EXPECT_EQ(t.warnings, "");
}

TEST(KalvenDivision, ZeroLengthFirstBranchHandsSectionZeroToTheFirstBeyondIt) {
  // 2 lies on the root; 6 hangs off 2, 3 continues from it and branches again.
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "BP", 0, 0, 0, 1) +
                     qmx_line(3, "BP", 0, 10, 0, 1) + qmx_line(4, "NE", 0, 20, 0, 1) +
                     qmx_line(5, "NE", 10, 10, 0, 1) + qmx_line(6, "NE", -10, 0, 0, 1));
  const Neurite& n = t.neurites.at(0);
  ASSERT_EQ(n.sections.size(), 4u);
  // The stretch from 1 to 2 is dropped, so side branch 6, first in order, becomes section 0. The
  // section to point 3 also leaves the root, and as only section 0 may lack a parent, it attaches
  // to the start of section 0, at 0 instead of 1.
  EXPECT_EQ(parents(n), (std::vector<int>{-1, 0, 1, 1}));
  EXPECT_EQ(parent_xs(n), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(places(n.sections[0]), (Places{{0, 0}, {-10, 0}}));
  EXPECT_EQ(places(n.sections[1]), (Places{{0, 0}, {0, 10}}));
  // Point 2 coincides with the root and, like it, lies in no section.
  EXPECT_EQ(t.place(2).neurite, -1);
  EXPECT_EQ(t.place(2).x, 0.0);
  EXPECT_EQ(t.model.n_segments, 5);
  EXPECT_EQ(t.warnings, "");
}

TEST(KalvenDivision, NeuriteOfZeroLengthKeepsNoSectionsAndIsReported) {
  const Translated t(qmx_line(1, "MTO", 0, 0, 0, 1) + qmx_line(2, "BP", 0, 0, 0, 1) +
                     qmx_line(3, "NE", 0, 0, 0, 1) + qmx_line(4, "NE", 0, 0, 0, 1) +
                     qmx_line(5, "MTO", 5, 0, 0, 1) + qmx_line(6, "NE", 5, 10, 0, 1) +
                     qmx_line(7, "MTO", 9, 0, 0, 1) + qmx_line(8, "NE", 9, 0, 0, 1));
  ASSERT_EQ(t.neurites.size(), 3u);
  EXPECT_TRUE(t.neurites[0].sections.empty());
  EXPECT_EQ(t.neurites[1].name, "dendrite_2");
  EXPECT_EQ(t.neurites[1].sections.size(), 1u);
  EXPECT_TRUE(t.neurites[2].sections.empty());
  EXPECT_EQ(t.warnings,
            "arborix: WARNING: cell: neurite 1 has zero length and is not written\n"
            "arborix: WARNING: cell: neurite 3 has zero length and is not written\n");
  EXPECT_EQ(t.model.n_segments, 2);
}

TEST(KalvenDivision, DeeplyNestedSideBranchesNeedNoDeepCallStack) {
  // Each branch point's side branch is the next branch point; its child is a leaf.
  constexpr int kDepth = 100000;
  std::string points = qmx_line(1, "MTO", 0, 0, 0, 1);
  int number = 1;
  // Each leaf ends its line at once, so the next branch point resumes at the one just made and
  // becomes its side branch, one level deeper each round.
  for (int i = 1; i <= kDepth; ++i) {
    points += qmx_line(++number, "BP", 0, i, 0, 1);
    points += qmx_line(++number, "NE", 1, i, 0, 1);
  }
  points += qmx_line(++number, "NE", 0, kDepth + 1, 0, 1);
  const Translated t(points);
  const Neurite& n = t.neurites.at(0);
  // An assertion, not an expectation, since the loops below index the list up to 2 * kDepth.
  ASSERT_EQ(n.sections.size(), 2u * kDepth + 1);
  // The chain of branch points and its end first, then the leaves from the deepest up.
  for (int k = 1; k <= kDepth; ++k) ASSERT_EQ(n.sections[k].parent, k - 1) << k;
  // Section kDepth - j ends at the branch point carrying leaf j, so the deepest leaf hangs off
  // section kDepth - 1 and the last one off section 0.
  for (int j = 1; j <= kDepth; ++j) ASSERT_EQ(n.sections[kDepth + j].parent, kDepth - j) << j;
  EXPECT_EQ(places(n.sections[kDepth + 1]).back(), (std::pair<double, double>{1, kDepth}));
  EXPECT_EQ(t.model.n_segments, 2 * kDepth + 2);
  EXPECT_EQ(t.model.total_length, 2.0 * kDepth + 1);
}

// Where each section of a cell begins, and the diameter its start location is listed with.
struct SectionStart {
  double x, y, z;  // of the section's first point of its own
  double start_diam;
  auto operator<=>(const SectionStart&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const SectionStart& s) {
    return out << "(" << s.x << ", " << s.y << ", " << s.z << "): " << s.start_diam;
  }
};

std::vector<SectionStart> section_starts(const Model& model) {
  std::vector<SectionStart> starts;
  for (const Neurite& n : model.neurites) {
    for (const Section& s : n.sections) {
      const std::vector<XyzdPoint> points = testing::xyzd_points(s);
      starts.push_back({points.at(1).x, points.at(1).y, points.at(1).z, points.at(0).diam});
    }
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

TEST(KalvenDivision, TracedBranchesStartWithTheirOwnDiameter) {
  // A fork at the first point (two neurites from one root), then a fork of four at (0, 10);
  // its first branch repeats the branch point, which is dropped.
  const std::string asc =
      "( (Dendrite) (0 0 0 4)\n"
      "  ( (0 5 0 3) (0 10 0 3)\n"
      "    ( (0 10 0 3) (0 20 0 1.5) | (5 10 0 0.5) | (-5 10 0 0.75) | (0 10 2 0.25) )\n"
      "  | (0 -5 0 2) ) )\n";
  // The same cell in SWC, radii in place of diameters.
  const std::string swc =
      "1 1 0 0 -20 5 -1\n2 3 0 0 0 2 1\n3 3 0 5 0 1.5 2\n4 3 0 10 0 1.5 3\n"
      "5 3 0 20 0 0.75 4\n6 3 5 10 0 0.25 4\n7 3 -5 10 0 0.375 4\n8 3 0 10 2 0.125 4\n"
      "9 3 0 -5 0 1 2\n";
  // Neurites from the soma begin at their root as given; branches at (0, 10) with the
  // diameter of their first point, or of the branch point.
  const std::vector<SectionStart> own{{-5, 10, 0, 0.75}, {0, -5, 0, 4},   {0, 5, 0, 4},
                                      {0, 10, 2, 0.25},  {0, 20, 0, 1.5}, {5, 10, 0, 0.5}};
  const std::vector<SectionStart> parents{{-5, 10, 0, 3}, {0, -5, 0, 4}, {0, 5, 0, 4},
                                          {0, 10, 2, 3},  {0, 20, 0, 3}, {5, 10, 0, 3}};
  struct Case {
    const char* name;
    std::string text;
    const std::vector<SectionStart>& starts;
  };
  const Case cases[] = {
      {"ASC", asc, own},
      {"SWC", swc, parents},
      {"SWC written from ASC", "# converted by arborix from cell.asc (Neurolucida ASC)\n" + swc,
       own},
      {"SWC from SWC from ASC",
       "# converted by arborix from a.swc (SWC)\n"
       "# converted by arborix from cell.asc (Neurolucida ASC)\n# id type x y z radius parent\n" +
           swc,
       own},
      {"SWC that names ASC otherwise", "# converted from cell.asc (Neurolucida ASC)\n" + swc,
       parents},
  };
  for (const Case& c : cases) {
    const testing::Converted converted = testing::convert(c.text, Translated::options(0));
    ASSERT_EQ(converted.loaded.status, 0) << c.name << converted.loaded.errors;
    EXPECT_EQ(section_starts(converted.model), c.starts) << c.name;
  }
}

// A random neurite in QMX lines: after a branch point its child line comes first, then its
// side branch; lengths and diameters of many digits, so that the grouping of the sums shows.
std::string random_neurite(std::mt19937_64& random, int max_points) {
  std::uniform_real_distribution<double> step(0.01, 3.0);
  std::string points = qmx_line(1, "MTO", 0, 0, 0, 2);
  double x = 0;
  double y = 0;
  // Lines still waiting for an end point: a branch point adds one, an end point removes one, and
  // the neurite is complete at 0.
  int open_lines = 1;
  for (int number = 2; open_lines > 0; ++number) {
    const auto pick = random() % 8;
    std::string_view type = "CP";
    // From max_points on, every point is an end point, so the loop must finish. The result can
    // exceed max_points by the lines still open then; with max_points 2 it is just the root and
    // one end point.
    if (number >= max_points || pick == 0) type = "NE";
    if (number < max_points && pick == 1) type = "BP";
    open_lines += type == "BP" ? 1 : type == "NE" ? -1 : 0;
    // x grows by at least 0.01 at every point and is not reset for side branches, so each point
    // lies beyond its parent and no branch has zero length.
    x += step(random);
    y += step(random) - 1.5;
    points += qmx_line(number, type, x, y, step(random), step(random));
  }
  return points;
}

TEST(KalvenDivision, TotalsAreTheBitsOfTheSeparateSum) {
  // A fixed seed repeats the same sequence of cells on every run, so a failure can be reproduced.
  std::mt19937_64 random(41);
  for (int i = 0; i < 200; ++i) {
    const std::string text = testing::qmx_listing(random_neurite(random, 2 + i * 10));
    Options lorma;
    lorma.output_syntax = OutputSyntax::lorma;
    lorma.quiet = true;
    const testing::Converted kalven = testing::convert(text, Translated::options(0));
    const testing::Converted separate = testing::convert(text, lorma);
    // Compared exactly, not within a tolerance: floating-point sums depend on the order and
    // grouping of their terms, so adding the lengths up differently could change the last bits.
    // The same holds for the area.
    ASSERT_EQ(kalven.model.total_length, separate.model.total_length) << text;
    ASSERT_EQ(kalven.model.total_area, separate.model.total_area) << text;
  }
}

// Sections by the type of each piece (its distal point's): a run whose type changes is cut
// at the last point of the old type, and what follows attaches there at position 1.
TEST(KalvenDivision, SectionsEndWhereTheTypeOfTheirPointsChanges) {
  const std::string text =
      testing::read_file(std::string(ARBORIX_TEST_DATA) + "/swc/typed_points.swc");
  const testing::Converted c = testing::convert(text, Translated::options(0));
  ASSERT_EQ(c.loaded.status, 0) << c.loaded.errors;
  const Neurites& neurites = c.model.neurites;
  ASSERT_EQ(neurites.size(), 3u);
  struct Expected {
    std::string name;
    std::vector<int> types;
    std::vector<NeuriteType> regions;
    std::vector<int> parents;
    std::vector<double> lengths;
  };
  using enum NeuriteType;
  const Expected expected[] = {
      // A dendrite that turns into an axon after its fork.
      {"dendrite_1",
       {3, 3, 3, 2},
       {dendrite, dendrite, dendrite, axon},
       {-1, 0, 0, 2},
       {5, 10, 10, 15}},
      // An apical dendrite with a piece of type 5, forking three ways into types 2, 0 and 4
      // (the third through a zero-length copy, which makes no section).
      {"apical_2",
       {4, 5, 4, 2, 0, 4},
       {apical, dendrite, apical, axon, dendrite, apical},
       {-1, 0, 1, 2, 2, 2},
       {5, 5, 5, 10, 10, 10}},
      // An axon's first point gives the name; types 1 and 6 go to the basal list.
      {"axon_3", {1, 6}, {dendrite, dendrite}, {-1, 0}, {5, 5}},
  };
  for (std::size_t i = 0; i < neurites.size(); ++i) {
    const Expected& want = expected[i];
    const Neurite& n = neurites[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(n.name, want.name);
    std::vector<int> types;
    std::vector<NeuriteType> regions;
    std::vector<double> lengths;
    for (const Section& s : n.sections) {
      types.push_back(s.type);
      regions.push_back(s.region);
      lengths.push_back(s.length);
    }
    EXPECT_EQ(types, want.types);
    EXPECT_EQ(regions, want.regions);
    EXPECT_EQ(parents(n), want.parents);
    EXPECT_EQ(lengths, want.lengths);
    for (std::size_t k = 1; k < n.sections.size(); ++k) EXPECT_EQ(n.sections[k].parent_x, 1);
  }
  EXPECT_EQ(c.model.n_segments, 13);
  EXPECT_EQ(c.warnings, "");
}

// A random SWC neurite whose points take types 2 to 5 in runs; otherwise as random_neurite.
std::string random_typed_neurite(std::mt19937_64& random, int max_points) {
  std::uniform_real_distribution<double> step(0.01, 3.0);
  std::string text = "1 1 0 0 0 4 -1\n";
  std::vector<int> open{1};  // points that may still get children
  int type = 3;
  for (int id = 2; id <= max_points; ++id) {
    if (random() % 5 == 0) type = 2 + static_cast<int>(random() % 4);
    const int parent = random() % 6 == 0 ? open[random() % open.size()] : open.back();
    text += std::to_string(id) + " " + std::to_string(type) + " " + std::to_string(step(random)) +
            " " + std::to_string(step(random) * id) + " " + std::to_string(step(random)) + " " +
            std::to_string(step(random)) + " " + std::to_string(parent) + "\n";
    open.push_back(id);
  }
  return text;
}

TEST(KalvenDivision, TotalsAreTheBitsOfTheSeparateSumWhereTypesChange) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100; ++i) {
    const std::string text = random_typed_neurite(random, 3 + i * 10);
    Options lorma;
    lorma.output_syntax = OutputSyntax::lorma;
    lorma.quiet = true;
    const testing::Converted kalven = testing::convert(text, Translated::options(0));
    const testing::Converted separate = testing::convert(text, lorma);
    ASSERT_EQ(kalven.loaded.status, 0) << kalven.loaded.errors;
    ASSERT_EQ(kalven.model.total_length, separate.model.total_length) << text;
    ASSERT_EQ(kalven.model.total_area, separate.model.total_area) << text;
  }
}

}  // namespace
}  // namespace arborix
