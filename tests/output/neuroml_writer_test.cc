// The NeuroML writer on small cells: where segments hang, the soma's middle, ids of cells and
// text that must become valid character data. The whole document of a small cell is the
// end-to-end case neuroml_convert; the corpus against the KALVEN division is in
// neuroml_model_test.
#include "output/neuroml_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_check/neuroml_check.h"
#include "model_check/neuroml_queries.h"
#include "support/test_support.h"

namespace arborix {
namespace {

Options neuroml_options() {
  Options options;
  options.output_syntax = OutputSyntax::neuroml;
  options.accuracy = Accuracy::entire_branch;
  options.quiet = true;
  options.output_name = "cell.nml";
  options.output_is_stdout = false;
  return options;
}

std::string document_of(const Morphology& m, const Model& model) {
  return testing::capture_stream(
      [&](std::FILE* out) { EXPECT_EQ(write_neuroml(out, m, model, neuroml_options()), 0); });
}

// A neurite whose first branch has no length: the KALVEN model makes the first section
// beyond it section 0, attached to the soma, and attaches the other one to section 0 at 0;
// the document hangs that one from section 0's first segment at 0, from the same point.
TEST(NeuromlWriter, ASectionAttachedAtZeroHangsFromTheFirstSegmentOfItsParent) {
  const testing::Converted c = testing::convert(
      "1 1 0 0 0 2 -1\n2 1 0 -4 0 2 1\n"
      "3 3 0 5 0 1 1\n4 3 0 5 0 1 3\n5 3 0 10 0 1 4\n6 3 0 15 0 1 5\n7 3 5 5 0 1 4\n",
      neuroml_options(), "cell.swc");
  const std::vector<Section>& sections = c.model.neurites.at(0).sections;
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[1].parent, 0);
  ASSERT_EQ(sections[1].parent_x, 0.0);

  const model_check::NmlDocument doc =
      model_check::read_neuroml(document_of(c.morphology(), c.model));
  EXPECT_EQ(doc.faults, std::vector<std::string>{});
  const model_check::NmlGroup* first = model_check::group_of(doc, "dendrite_1_0");
  const model_check::NmlGroup* second = model_check::group_of(doc, "dendrite_1_1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const model_check::NmlSegment& hanging = doc.segments.at(second->members.front());
  EXPECT_EQ(hanging.parent, first->members.front());
  EXPECT_EQ(hanging.fraction, 0.0);
  const model_check::NmlSegment& parent = doc.segments.at(first->members.front());
  ASSERT_TRUE(hanging.proximal && parent.proximal);
  EXPECT_EQ(hanging.proximal->y, parent.proximal->y);
  EXPECT_EQ(parent.parent, 0);  // the soma's only segment
}

// The soma segment that holds half the soma's length, never one of no length, and the
// fraction along it; a soma of one point is one segment of no length.
TEST(NeuromlWriter, PrimaryNeuritesHangFromTheMiddleOfTheSoma) {
  struct Case {
    const char* name;
    std::vector<double> soma_x;
    long segment;
    double fraction;
  };
  const Case cases[] = {
      {"inside a piece", {0, 1, 6, 8}, 1, 0.6},
      {"at the end of a piece", {0, 4, 4, 8}, 0, 1.0},
      {"after a piece of no length", {0, 0, 8}, 1, 0.5},
      {"no length at all", {3, 3}, 0, 0.5},
      {"one point", {3}, 0, 0.5},
  };
  testing::Converted c =
      testing::convert("1 1 0 0 0 2 -1\n2 1 8 0 0 2 1\n3 3 0 5 0 1 1\n4 3 0 9 0 1 3\n",
                       neuroml_options(), "cell.swc");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Morphology& m = c.loaded.morphology;
    m.soma_points.clear();
    for (const double x : k.soma_x) m.soma_points.push_back({x, 0, 0, 2});
    const model_check::NmlDocument doc = model_check::read_neuroml(document_of(m, c.model));
    EXPECT_EQ(doc.faults, std::vector<std::string>{});
    const std::size_t soma_segments = k.soma_x.size() > 1 ? k.soma_x.size() - 1 : 1;
    ASSERT_EQ(doc.segments.size(), soma_segments + 1);
    const model_check::NmlSegment& first = doc.segments.back();
    EXPECT_EQ(first.parent, k.segment);
    EXPECT_EQ(first.fraction, k.fraction);
    const model_check::NmlSegment& soma_end = doc.segments.at(soma_segments - 1);
    ASSERT_TRUE(doc.segments.front().proximal && soma_end.distal);
    EXPECT_EQ(doc.segments.front().proximal->x, k.soma_x.front());
    EXPECT_EQ(soma_end.distal->x, k.soma_x.back());
  }
}

// The --template name when given, else the file names.
// A spine mark (a negative diameter, which a neurite's first point keeps in the model) is
// dropped and the diameter kept, wherever the point lies; only a point of no diameter gets
// the least one, and the notes count it.
TEST(NeuromlWriter, SpinePointsKeepTheirDiameterAndPointsOfNoneGetTheLeast) {
  const testing::Converted c = testing::convert(
      "1 1 0 0 0 2 -1\n2 1 8 0 0 2 1\n"
      "3 3 0 5 0 -1 1\n4 3 0 9 0 -0.5 3\n5 3 0 12 0 0 4\n6 3 0 15 0 1 5\n",
      neuroml_options(), "cell.swc");
  const std::string document = document_of(c.morphology(), c.model);
  const model_check::NmlDocument doc = model_check::read_neuroml(document);
  EXPECT_EQ(doc.faults, std::vector<std::string>{});
  const model_check::NmlGroup* cable = model_check::group_of(doc, "dendrite_1_0");
  ASSERT_NE(cable, nullptr);
  std::vector<double> diameters;
  for (const long id : cable->members) {
    const model_check::NmlSegment& s = doc.segments.at(static_cast<std::size_t>(id));
    if (s.proximal) diameters.push_back(s.proximal->diam);
    ASSERT_TRUE(s.distal);
    diameters.push_back(s.distal->diam);
  }
  EXPECT_EQ(diameters, (std::vector<double>{2, 1, kLeastNeuromlDiameter, 2}));
  EXPECT_NE(document.find("1 point of no diameter written with diameter 0.001 um."),
            std::string::npos);
}

TEST(NeuromlWriter, CellIdsComeFromTheTemplateOrTheFileNames) {
  struct Case {
    const char* output;  // empty: standard output
    const char* input;   // empty: standard input
    const char* id;
  };
  const Case cases[] = {
      {"models/pyramidal.nml", "cell.swc", "pyramidal"},
      {"pyr_4.cell.nml", "cell.swc", "pyr_4"},
      {"04a_pyramidal.CNG.nml", "cell.swc", "cell_04a_pyramidal_CNG"},
      {"my cell-2", "cell.swc", "my_cell_2"},
      {"dir.v2/cell", "x.swc", "cell"},
      {".nml", "x.swc", "_nml"},
      {"", "cells/ri05.CNG.swc", "ri05_CNG"},
      {"", "", "cell"},
  };
  for (const Case& k : cases) {
    Options options;
    options.output_is_stdout = *k.output == '\0';
    if (!options.output_is_stdout) options.output_name = k.output;
    options.input_is_stdin = *k.input == '\0';
    if (!options.input_is_stdin) options.input_name = k.input;
    EXPECT_EQ(neuroml_cell_id(options), k.id) << k.output << " " << k.input;
    options.template_name = "Pyramidal_5";
    EXPECT_EQ(neuroml_cell_id(options), "Pyramidal_5");
  }
}

// Entities for the markup characters; U+FFFD for every byte that is no part of a character
// XML allows: control bytes, Latin-1 text, overlong forms, surrogates, U+FFFE, cut sequences.
TEST(NeuromlWriter, TextBecomesValidCharacterData) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string data;
  };
  const Case cases[] = {
      {"a < b && c > d ]]>", "a &lt; b &amp;&amp; c &gt; d ]]&gt;"},
      {"tab\tline\ncr\r", "tab\tline\ncr&#13;"},
      {"bell\a nul" + std::string(1, '\0'), "bell" + replacement + " nul" + replacement},
      {"\x7F", "\x7F"},
      {"5 \xC2\xB5m, caf\xC3\xA9, \xE2\x82\xAC, \xF0\x9F\xA7\xA0",
       "5 \xC2\xB5m, caf\xC3\xA9, \xE2\x82\xAC, \xF0\x9F\xA7\xA0"},
      {"5 \xB5m", "5 " + replacement + "m"},
      {"\xC0\xAF", replacement + replacement},
      {"\xED\xA0\x80", replacement + replacement + replacement},
      {"\xEF\xBF\xBE|\xEF\xBF\xBD", replacement + replacement + replacement + "|" + replacement},
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      {"cut \xE2\x82", "cut " + replacement + replacement},
  };
  for (const Case& k : cases) {
    std::string data;
    append_xml_text(data, k.text);
    EXPECT_EQ(data, k.data) << k.text;
  }
}

}  // namespace
}  // namespace arborix
