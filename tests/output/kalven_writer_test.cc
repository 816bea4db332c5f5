/*
 * Checks the text of KALVEN model files written from hand-made neurites, mostly by searching for
 * exact fragments. Record holds the inputs of the writer, and small helpers build sections and
 * neurites for it. body() writes a file and drops the header comment, while whole_file() also
 * fills in the soma and the segment count and keeps the header, as for the tests that run the
 * model checker. The order of the text matters as much as its words: the procedures take their
 * numbers from the data blocks one after another with fscan(), so code and data have to agree in
 * sequence and count.
 */
#include "output/kalven_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_check/kalven_lexer.h"
#include "model_check/model_check.h"
#include "output/kalven_names.h"
#include "support/test_support.h"
#include "translate/translate.h"
#include "util/format.h"

namespace arborix {
namespace {

using testing::capture_stream;

// A record as the translation leaves it, without trees: the writer reads only the soma
// points, `ra` and the header fields.
struct Record {
  Morphology neuron;
  Model model;
  Options options;
  TreeStore section_points;  // the points of the hand-made sections
  Record() {
    options.output_syntax = OutputSyntax::kalven;
    options.accuracy = Accuracy::entire_branch;
    model.time_stamp = "Thu Jan  1 00:00:00 1970\n";
  }

  // set_points() is given section_points to hold the points, so keep the Record alive while its
  // sections are in use. The tests pass parent -1 and position 0 for the first section of a
  // neurite, which hangs on the soma.
  Section section(int parent, double parent_x, int nseg, const std::vector<XyzdPoint>& points) {
    Section s;
    s.parent = parent;
    s.parent_x = parent_x;
    s.nseg = nseg;
    testing::set_points(s, section_points, points);
    return s;
  }
};

Neurite neurite(std::string name, std::vector<Section> sections) {
  Neurite n;
  n.name = std::move(name);
  n.sections = std::move(sections);
  return n;
}

XyzdPoint at(double x, double diam = 1, int spine = 0) {
  return {x, 0, 0, diam, spine};
}

// One fault per line. An empty string means that the checker found none, and a failed EXPECT_EQ
// against it prints the faults themselves.
std::string all_of_faults(const std::string& model) {
  std::string text;
  for (const std::string& f : model_check::check_kalven(model)) text += f + "\n";
  return text;
}

// What follows the header comment (the description cannot hold its end).
std::string body(Record& r, const Neurites& neurites, ProgressSink* progress = nullptr) {
  // The neurites stay in the record after the call and the next call replaces them, so one Record
  // can serve several writes.
  r.model.neurites = neurites;
  const std::string text = capture_stream([&](std::FILE* out) {
    EXPECT_EQ(write_kalven(out, r.neuron, r.model, r.options, progress), 0);
  });
  const std::size_t end = text.find("*/\n");
  EXPECT_NE(end, std::string::npos);
  return text.substr(end + 3);
}

TEST(KalvenWriter, WritesEveryFixedLineWithoutNeurites) {
  Record r;
  r.options.ra = 35.4;
  // The second point has long numbers: at five digits 123456.7 becomes 1.2346e+05, ten characters,
  // which outgrow the field of eight and are not cut.
  r.neuron.soma_points = {{1.5, -2.25, 0, 10}, {123456.7, 0.0001220703125, 3, 7.25}};
  const std::string rule = "----------------------------------------------------------------";
  EXPECT_EQ(body(r, {}),
            "\n\n"
            "\t\t\t\t\t/* create sections */\n"
            "create    soma"
            "\n\n"
            "soma Ra = 35.4\n"
            "\n\n/*" +
                rule +
                "*/\n"
                "nspine=0\n"
                "setSpineArea(0)\n"
                "proc chkspine() {\n"
                "    if($4 < 0) { nspine = nspine + 1 }\n"
                "    pt3dadd($1,$2,$3,$4)\n"
                "}\n"
                "\n\n/*" +
                rule +
                "*/\n"
                "proc geometry() { local i, j\n"
                "\n"
                "\t\t\t\t\t\t/* soma geometry */\n"
                "    soma {\n"
                "        nseg = 1\n"
                "        pt3dclear()\n"
                "        for j = 1, fscan() {\n"
                "            chkspine(fscan(),fscan(),fscan(),fscan())\n"
                "        }\n"
                "    }\n"
                "\n"
                "\t\t\t\t\t/* connect primary neurites */\n"
                "\n\n"
                "\t\t\t\t\t/* neurite geometry*/\n"
                "\n\n"
                "\t\t\t\t\t/* branching topology*/\n"
                "}\n"
                "\n"
                "geometry()\n"
                "\n\n"
                "SOMA COORDINATES AND DIAMETERS:\n"
                "\n    2\n"
                "     1.5    -2.25        0       10\n"
                " 1.2346e+05 0.00012207        3     7.25\n"
                "\n\n"
                "/* NEURITE COORDINATES AND DIAMETERS: */\n"
                "\n\n"
                "/* CONNECTIONS: */\n"
                "\n/*" +
                rule +
                "*/\n"
                "proc geometry() { \n"
                "\n"
                "\t/* NULL geometry procedure: keeps the user from\n"
                "\tcalling the geometry procedure in isolation. */\n"
                "\n"
                "    printf(\"\\nYou must re-read the entire geometry\\n\")\n"
                "    printf(\"file to execute geometry().\\n\\n\")\n"
                "}\n"
                "\n");
}

TEST(KalvenWriter, SomaBlockWithoutPointsHoldsTheCountZero) {
  Record r;
  // geometry() reads the soma count with fscan() before any point. Without the 0 it would take the
  // next number in the file as that count.
  EXPECT_NE(body(r, {}).find("SOMA COORDINATES AND DIAMETERS:\n"
                             "\n    0\n"
                             "\n\n/* NEURITE COORDINATES AND DIAMETERS: */\n"),
            std::string::npos);
}

TEST(KalvenWriter, OneSectionNeuriteHasEmptyTopologyLoop) {
  Record r;
  const std::string text = body(r, {neurite("dendrite_1", {r.section(-1, 0, 3, {at(0), at(4)})})});
  // Loop ends are the section count less one, so a single section gives 0,0 here and 1,0 in the
  // topology loop. That last loop reads nothing, in step with the empty CONNECTIONS block.
  EXPECT_NE(text.find("create    soma,\\\n          dendrite_1[1]\n\n"
                      "soma Ra = 75\nfor i = 0,0 dendrite_1[i] Ra = 75\n"),
            std::string::npos);
  EXPECT_NE(text.find("    soma connect dendrite_1[0] (0), 0.5\n\n\n"), std::string::npos);
  EXPECT_NE(text.find("    for i = 0,0 {\n        dendrite_1[i] {\n"), std::string::npos);
  EXPECT_NE(text.find("    for i = 1,0 {\n"
                      "        dendrite_1[fscan()] connect dendrite_1[i] (0), fscan()\n"
                      "    }\n\n}\n"),
            std::string::npos);
  EXPECT_NE(text.find("NEURITE COORDINATES AND DIAMETERS:\n"
                      "\n    3 2\n"
                      "       0        0        0        1\n"
                      "       4        0        0        1\n"
                      "\n\n/* CONNECTIONS: */\n\n\n/*"),
            std::string::npos);
}

TEST(KalvenWriter, SpineDiametersAreNegatedExceptAtTheStartLocation) {
  Record r;
  // The start location is stored with spine 0 even where that point is a spine point.
  const std::string text =
      body(r, {neurite("dendrite_1", {r.section(-1, 0, 1, {at(0, 2), at(1, 1.5, 1), at(2, 1)}),
                                      r.section(0, 1, 1, {at(2, 1), at(3, 0.5, 1)})})});
  // The start location of the second section repeats the end of the first. If such a point were a
  // spine and written negative in both places, chkspine(), which counts diameters below 0, would
  // count it twice.
  EXPECT_NE(text.find("\n    1 3\n"
                      "       0        0        0        2\n"
                      "       1        0        0     -1.5\n"
                      "       2        0        0        1\n"
                      "\n    1 2\n"
                      "       2        0        0        1\n"
                      "       3        0        0     -0.5\n"),
            std::string::npos);
}

TEST(KalvenWriter, ConnectionsListParentAndPositionFromSectionOne) {
  Record r;
  // Section 0 has no line in CONNECTIONS, since the geometry procedure joins it to the soma.
  // Parent 12 lies beyond the three sections of dendrite_2: the test looks at the text alone and
  // shows that number and position are copied as they stand.
  const Neurites neurites{neurite("dendrite_1", {r.section(-1, 0, 1, {at(0), at(1)}),
                                                 r.section(0, 1, 1, {at(1), at(2)}),
                                                 r.section(0, 1, 1, {at(1), at(3)})}),
                          neurite("dendrite_2", {r.section(-1, 0, 1, {at(0), at(5)}),
                                                 r.section(0, 0, 1, {at(0), at(6)}),
                                                 r.section(12, 0.25, 1, {at(6), at(7)})})};
  const std::string text = body(r, neurites);
  EXPECT_NE(text.find("CONNECTIONS:\n"
                      "        0    1\n"
                      "        0    1\n"
                      "\n"
                      "        0    0\n"
                      "       12    0.25\n"
                      "\n"
                      "\n/*"),
            std::string::npos);
  // The loop reads two numbers for a section, parent first and position second, so the lines must
  // stand in the order of i, neurite by neurite.
  EXPECT_NE(text.find("    for i = 1,2 {\n"
                      "        dendrite_1[fscan()] connect dendrite_1[i] (0), fscan()\n"
                      "    }\n\n"
                      "    for i = 1,2 {\n"
                      "        dendrite_2[fscan()] connect dendrite_2[i] (0), fscan()\n"),
            std::string::npos);
}

TEST(KalvenWriter, NeuriteWithoutSectionsIsLeftOut) {
  Record r;
  const Neurites neurites{neurite("dendrite_1", {}),
                          neurite("dendrite_2", {r.section(-1, 0, 1, {at(0), at(1)})})};
  const std::string text = body(r, neurites);
  // The numbers in the names are not closed up: dendrite_2 keeps its name though it is the first
  // one written.
  EXPECT_EQ(text.find("dendrite_1"), std::string::npos);
  EXPECT_NE(text.find("create    soma,\\\n          dendrite_2[1]\n\n"), std::string::npos);
  EXPECT_NE(text.find("    soma connect dendrite_2[0] (0), 0.5\n\n\n"), std::string::npos);
  EXPECT_NE(text.find("\n/* CONNECTIONS: */\n\n\n/*"), std::string::npos);
}

// After the null geometry procedure: every list, then one loop for each run of sections of
// a written neurite that share a region, in the list of that region. Legacy inputs end with
// the procedure.
TEST(KalvenWriter, TypedInputsEndWithTheSectionListsOfTheWrittenNeurites) {
  Record r;
  r.neuron.input_syntax = InputSyntax::swc;
  // The sections come in by value, so each use of two gets its own region and the shared sections
  // stay unchanged.
  const auto in = [](NeuriteType region, std::vector<Section> sections) {
    for (Section& s : sections) s.region = region;
    return sections;
  };
  const std::vector<Section> two{r.section(-1, 0, 1, {at(0), at(1)}),
                                 r.section(0, 1, 1, {at(1), at(2)})};
  // The regions become dendrite, axon, axon, dendrite, apical, which gives the runs 0,0 then 1,2
  // then 3,3 then 4,4. The list follows the region of the sections and not the name of the
  // neurite.
  std::vector<Section> mixed = in(NeuriteType::dendrite, {two[0], two[1], two[1], two[1], two[1]});
  mixed[1].region = mixed[2].region = NeuriteType::axon;
  mixed[4].region = NeuriteType::apical;
  const Neurites neurites{neurite("apical_1", in(NeuriteType::apical, two)), neurite("axon_2", {}),
                          neurite("dendrite_3", {two[0]}),
                          neurite("axon_4", in(NeuriteType::axon, two)),
                          neurite("dendrite_5", mixed)};
  const std::string text = body(r, neurites);
  const std::string lists =
      "    printf(\"file to execute geometry().\\n\\n\")\n"
      "}\n\n"
      "/*----------------------------------------------------------------*/\n"
      "\t\t\t\t\t/* section lists by neurite type */\n"
      "objref all, somatic, axonal, basal, apical\n"
      "all = new SectionList()\n"
      "somatic = new SectionList()\n"
      "axonal = new SectionList()\n"
      "basal = new SectionList()\n"
      "apical = new SectionList()\n"
      "soma all.append()\n"
      "for i = 0,1 apical_1[i] all.append()\n"
      "for i = 0,0 dendrite_3[i] all.append()\n"
      "for i = 0,1 axon_4[i] all.append()\n"
      "for i = 0,4 dendrite_5[i] all.append()\n"
      "soma somatic.append()\n"
      "for i = 0,1 apical_1[i] apical.append()\n"
      "for i = 0,0 dendrite_3[i] basal.append()\n"
      "for i = 0,1 axon_4[i] axonal.append()\n"
      "for i = 0,0 dendrite_5[i] basal.append()\n"
      "for i = 1,2 dendrite_5[i] axonal.append()\n"
      "for i = 3,3 dendrite_5[i] basal.append()\n"
      "for i = 4,4 dendrite_5[i] apical.append()\n";
  EXPECT_TRUE(text.ends_with(lists))
      << text.substr(text.size() - std::min(text.size(), lists.size()));

  // The same neurites with the same regions, but from a legacy input: the lists depend on the
  // input syntax, not on the regions found.
  r.neuron.input_syntax = InputSyntax::nevin;
  EXPECT_TRUE(
      body(r, neurites).ends_with("    printf(\"file to execute geometry().\\n\\n\")\n}\n\n"));
}

// n neurites of one section each, named dendrite_1 on.
Neurites many_neurites(Record& r, int n) {
  Neurites neurites;
  for (int i = 1; i <= n; ++i) {
    neurites.push_back(
        neurite("dendrite_" + std::to_string(i), {r.section(-1, 0, 1, {at(0), at(i)})}));
  }
  return neurites;
}

std::string whole_file(Record& r, const Neurites& neurites) {
  r.model.neurites = neurites;
  // Starts at 1 for the soma, which is written with nseg = 1, then adds the segments of each
  // section. The record is hand-made, so the sum has to be built here.
  r.model.n_segments = 1;
  for (const Neurite& n : neurites) {
    for (const Section& s : n.sections) r.model.n_segments += s.nseg;
  }
  r.neuron.soma_points = {{0, 0, 0, 1}, {1, 0, 0, 1}};
  return capture_stream(
      [&](std::FILE* out) { EXPECT_EQ(write_kalven(out, r.neuron, r.model, r.options), 0); });
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Steps on by one character, so overlapping matches count as well. The variable hides the helper
  // at() inside the loop.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The simulator refuses a procedure of about 540 neurites, or a create of 10,000 names.
TEST(KalvenWriter, ManyNeuritesComeInPartsOfAtMostAHundred) {
  Record r;
  const std::string hundred = whole_file(r, many_neurites(r, 100));
  // A split file would also hold proc geometry_0, which this search matches, so 2 shows that a
  // hundred neurites stay in one procedure.
  EXPECT_EQ(count(hundred, "proc geometry"), 2u);  // the procedure and its null replacement
  EXPECT_EQ(all_of_faults(hundred), "");

  const std::string more = whole_file(r, many_neurites(r, 201));
  EXPECT_EQ(all_of_faults(more), "");
  // 201 neurites make parts of 100, 100 and 1. The geometry calls must come before the topology
  // calls, because the data holds the coordinates of all neurites first and the connections after
  // them.
  EXPECT_NE(more.find("\t\t\t\t\t/* neurites, in parts */\n"
                      "    geometry_0()\n    geometry_1()\n    geometry_2()\n"
                      "    topology_0()\n    topology_1()\n    topology_2()\n}\n"),
            std::string::npos);
  // Part k starts at neurite 100 * k + 1, so part 1 covers dendrite_101 to dendrite_200.
  const std::size_t part_1 = more.find(
      "proc geometry_1() { local i, j\n\n"
      "\t\t\t\t\t/* connect primary neurites */\n"
      "    soma connect dendrite_101[0] (0), 0.5\n");
  ASSERT_NE(part_1, std::string::npos);
  EXPECT_NE(more.find("    soma connect dendrite_200[0] (0), 0.5\n\n\n", part_1),
            std::string::npos);
  EXPECT_NE(more.find("proc topology_2() { local i\n\n\t\t\t\t\t/* branching topology*/\n"
                      "    for i = 1,0 {\n        dendrite_201[fscan()]"),
            std::string::npos);
}

TEST(KalvenWriter, CreateStatementsNameAtMostAThousandSections) {
  Record r;
  const std::string text = whole_file(r, many_neurites(r, 2000));
  EXPECT_EQ(all_of_faults(text), "");
  // The soma takes up a name too: 2001 names make statements of 1000, 1000 and 1. So the first
  // ends at dendrite_999 and the last holds dendrite_2000 alone.
  EXPECT_EQ(count(text, "\ncreate    "), 3u);
  EXPECT_NE(text.find("          dendrite_999[1]\ncreate    dendrite_1000[1],\\\n"),
            std::string::npos);
  EXPECT_NE(text.find("          dendrite_1999[1]\ncreate    dendrite_2000[1]\n\n"),
            std::string::npos);
}

// The class holds the plain file's data blocks and counts the spine points as chkspine would.
TEST(KalvenWriter, TheClassFormReadsThePlainFormsData) {
  Record r;
  const Neurites neurites{neurite(
      "dendrite_1",
      {r.section(-1, 0, 2, {at(0, 2), at(1, 1.5, 1), at(2, 1)}),
       r.section(0, 1, 1, {at(2, 1), at(3, 0.5, 1)}), r.section(0, 1, 1, {at(2, 1), at(4, 0.5)})})};
  const std::string plain = whole_file(r, neurites);
  r.options.template_name = "Cell";
  const std::string cls = whole_file(r, neurites);
  EXPECT_EQ(all_of_faults(cls), "");
  // Cuts from the first heading to the next dashed rule. The comment headings inside the data have
  // a space where the rule has dashes, so they do not end the cut.
  auto data = [](const std::string& text) {
    const std::size_t from = text.find("SOMA COORDINATES");
    return text.substr(from, text.find("/*---", from) - from);
  };
  EXPECT_EQ(data(cls), data(plain));
  EXPECT_NE(cls.find("written as KALVEN class Cell\n-----"), std::string::npos);
  // The spine points are those at x = 1 and x = 3. Of the three sections, the two after the first
  // have a connection to read.
  EXPECT_NE(cls.find("    nspine = 2\n"), std::string::npos);
  EXPECT_NE(cls.find("    for i = 1, 3 {\n"), std::string::npos);  // sections
  EXPECT_NE(cls.find("    for i = 1, 2 {\n        Cell_data.append(fscan(),fscan())\n"),
            std::string::npos);
}

// No class may bear a name that the code of either form uses: every name in it but the
// class's own is one that the option refuses.
TEST(KalvenWriter, EveryNameOfTheCodeIsRefusedAsAClassName) {
  Record r;
  // Typed input brings in the section lists, and more than a hundred neurites bring in the part
  // procedures, so their names are tried as well.
  r.neuron.input_syntax = InputSyntax::swc;
  r.options.cm = 2;
  Neurites neurites = many_neurites(r, 101);  // two parts
  const auto typed = [&r](NeuriteType region) {
    std::vector<Section> sections{r.section(-1, 0, 1, {at(0), at(1, 1, 1)}),
                                  r.section(0, 1, 1, {at(1), at(2)})};
    for (Section& s : sections) s.region = region;
    return sections;
  };
  neurites.push_back(neurite("axon_102", typed(NeuriteType::axon)));
  neurites.push_back(neurite("apical_103", typed(NeuriteType::apical)));
  for (const char* name : {"", "Cell"}) {
    r.options.template_name = name;
    const std::string text = whole_file(r, neurites);
    ASSERT_EQ(all_of_faults(text), "") << name;
    // Headings such as SOMA COORDINATES are bare words in the data that fscan() passes over, not
    // names of the code, so the block is cut out before lexing.
    const std::size_t data = text.find("SOMA COORDINATES");
    const std::string code = text.substr(0, data) + text.substr(text.find("/*---", data));
    model_check::Lexer in(code);
    std::string free;
    for (model_check::Token t = in.next(); t.kind != model_check::Tok::end; t = in.next()) {
      // Names beginning with Cell are the class's own, such as Cell_data. The search that avoids
      // repeats also matches the start of a longer name, so a name may be left out when a longer
      // one is listed. The first free name is still always added, so an empty list means that
      // there is none.
      if (t.kind == model_check::Tok::ident && !t.text.starts_with("Cell") &&
          !kalven::used_in_model(t.text) && free.find(" " + std::string(t.text)) == free.npos) {
        free += " " + std::string(t.text);
      }
    }
    EXPECT_EQ(free, "") << (*name == '\0' ? "plain form" : "class form");
  }
}

TEST(KalvenWriter, ReportsProgressEveryHundredNeuritePoints) {
  Record r;
  r.neuron.soma_points = {{0, 0, 0, 1}, {1, 0, 0, 1}};  // soma points do not count
  // Twice 125 points: the count runs on from one section to the next, so lines come at 100 and
  // 200, and the last 50 points bring none.
  std::vector<XyzdPoint> points(125, at(1));
  const Neurites neurites{
      neurite("dendrite_1", {r.section(-1, 0, 1, points), r.section(0, 1, 1, points)})};
  struct Lines final : ProgressSink {
    void progress(std::string_view line) override { text += line; }
    std::string text;
  } lines;
  std::string discard;
  const std::string printed = testing::capture_stderr([&] { discard = body(r, neurites, &lines); });
  EXPECT_EQ(lines.text, "Wrote 100 points\rWrote 200 points\r");
  EXPECT_EQ(printed, "");
}

TEST(KalvenWriter, PointLinesUseWidthEightAndFiveDigits) {
  struct Case {
    double x, y, z, d;
    const char* line;
  };
  // Five significant digits round 99999.5 up to 1e+05 and 1.000004 down to 1. 100000 gets an
  // exponent because it needs six digits, while 0.0001 is still written out.
  for (const Case c : {
           Case{0, 0, 0, 0, "       0        0        0        0\n"},
           Case{-3, 1e-7, 2.5e10, -0.5, "      -3    1e-07  2.5e+10     -0.5\n"},
           Case{123456, 99999.5, 1.000004, 12.34567, " 1.2346e+05    1e+05        1   12.346\n"},
           Case{-1234.5678, 0.0001, 100000, 3, " -1234.6   0.0001    1e+05        3\n"},
       }) {
    std::string line;
    append_point_line(line, c.x, c.y, c.z, c.d);
    EXPECT_EQ(line, c.line);
  }
}

TEST(KalvenWriter, FailedWriteGivesStatusSixteen) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // /dev/full opens like a file but refuses writes for lack of space. Without a buffer the error
  // shows at the write itself and not at a later flush; setvbuf() has to come before the first
  // output.
  std::setvbuf(full, nullptr, _IONBF, 0);
  Record r;
  EXPECT_EQ(write_kalven(full, r.neuron, r.model, r.options), 16);
  std::fclose(full);
}

}  // namespace
}  // namespace arborix
