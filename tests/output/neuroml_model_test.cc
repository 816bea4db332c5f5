// NeuroML documents of the real cells of the shared corpus, read back and held against the
// KALVEN division of the same cell: the segments, the cables, the attachments and the length
// of every group; and the same document by way of an SWC file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model_check/neuroml_check.h"
#include "model_check/neuroml_queries.h"
#include "output/neuroml_writer.h"
#include "output/swc_model.h"
#include "support/test_support.h"

namespace arborix {
namespace {

using model_check::group_length;
using model_check::group_of;
using model_check::NmlDocument;
using model_check::NmlGroup;
using model_check::NmlPoint;
using model_check::NmlSegment;

// The corpus's SWC and ASC cells, and the fixtures of the readers' tests that convert.
std::vector<std::filesystem::path> cells_to_convert() {
  std::vector<std::filesystem::path> cells;
  const std::filesystem::path fixtures = std::filesystem::path(ARBORIX_TEST_DATA);
  for (const std::filesystem::path& folder :
       {testing::corpus_folder("swc"), testing::corpus_folder("asc"), fixtures / "swc",
        fixtures / "asc"}) {
    if (folder.empty() || !std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("error_") && !name.ends_with(".md")) cells.push_back(entry.path());
    }
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

Options neuroml_options(int segments) {
  Options options;
  options.output_syntax = OutputSyntax::neuroml;
  options.accuracy = Accuracy::entire_branch;
  options.n_requested = segments;
  options.quiet = true;
  options.output_name = "cell.nml";
  options.output_is_stdout = false;
  return options;
}

std::string document_of(const testing::Converted& c, const Options& options) {
  return testing::capture_stream(
      [&](std::FILE* out) { EXPECT_EQ(write_neuroml(out, c.morphology(), c.model, options), 0); });
}

bool close(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

double soma_path_length(const Morphology& m) {
  double sum = 0;
  for (std::size_t i = 1; i < m.soma_points.size(); ++i) {
    const SomaPoint& a = m.soma_points[i - 1];
    const SomaPoint& b = m.soma_points[i];
    sum += distance({a.x, a.y, a.z}, {b.x, b.y, b.z});
  }
  return sum;
}

// Segments numbered from 0 in document order, each after its parent; within a cable each
// segment hangs from the one before and gives no proximal point.
void expect_segments_in_order(const NmlDocument& doc) {
  for (std::size_t i = 0; i < doc.segments.size(); ++i) {
    const NmlSegment& s = doc.segments[i];
    ASSERT_EQ(s.id, static_cast<long>(i));
    EXPECT_LT(s.parent.value_or(-1), s.id);
    ASSERT_TRUE(s.distal.has_value()) << s.id;
    EXPECT_GT(s.distal->diam, 0);
    if (s.proximal) {
      EXPECT_GT(s.proximal->diam, 0);
    }
  }
}

// One cable for the soma and one for each section, in the model's order, each listing its
// consecutive segments; the first gives the start location as its proximal point and hangs
// where the KALVEN model connects the section.
void expect_cables_match(const NmlDocument& doc, const Morphology& m, const Model& model) {
  std::vector<const NmlGroup*> cables;
  for (const NmlGroup& g : doc.groups) {
    if (g.lex_id == "sao864921383") cables.push_back(&g);
  }
  ASSERT_FALSE(cables.empty());
  EXPECT_EQ(cables[0]->id, "soma");
  EXPECT_EQ(cables[0]->members.size(), m.soma_points.size() - 1);
  EXPECT_TRUE(close(group_length(doc, "soma"), soma_path_length(m)));
  std::size_t next_cable = 1;
  std::size_t segments = cables[0]->members.size();
  for (const Neurite& neurite : model.neurites) {
    std::vector<const NmlGroup*> own;
    for (std::size_t s = 0; s < neurite.sections.size(); ++s) {
      const Section& section = neurite.sections[s];
      ASSERT_LT(next_cable, cables.size());
      const NmlGroup& cable = *cables[next_cable++];
      own.push_back(&cable);
      EXPECT_EQ(cable.id, neurite.name + "_" + std::to_string(s));
      ASSERT_EQ(cable.members.size(), section.n_points - 1) << cable.id;
      segments += cable.members.size();
      EXPECT_TRUE(close(group_length(doc, cable.id), section.length)) << cable.id;
      const NmlSegment& first = doc.segments.at(cable.members.front());
      ASSERT_TRUE(first.proximal.has_value()) << cable.id;
      EXPECT_EQ(first.proximal->x, section.first->parent->x);
      EXPECT_EQ(first.proximal->y, section.first->parent->y);
      EXPECT_EQ(first.proximal->z, section.first->parent->z);
      ASSERT_TRUE(first.fraction.has_value());
      if (section.parent < 0) {
        EXPECT_LT(first.parent.value_or(-1), static_cast<long>(cables[0]->members.size()));
      } else {
        const NmlGroup& parent = *own.at(static_cast<std::size_t>(section.parent));
        const bool at_end = section.parent_x == 1;
        EXPECT_EQ(first.parent, at_end ? parent.members.back() : parent.members.front());
        EXPECT_EQ(*first.fraction, at_end ? 1.0 : 0.0);
      }
      for (std::size_t k = 1; k < cable.members.size(); ++k) {
        const NmlSegment& later = doc.segments.at(cable.members[k]);
        EXPECT_EQ(later.id, first.id + static_cast<long>(k));
        EXPECT_EQ(later.parent, later.id - 1);
        EXPECT_FALSE(later.proximal || later.fraction);
      }
    }
  }
  EXPECT_EQ(next_cable, cables.size());
  EXPECT_EQ(segments, doc.segments.size());
}

// The region groups hold the cables of their sections' regions, and their lengths add up to
// the model's totals.
void expect_group_lengths(const NmlDocument& doc, const Morphology& m, const Model& model) {
  double by_type[3] = {0, 0, 0};
  for (const Neurite& n : model.neurites) {
    for (const Section& s : n.sections) by_type[static_cast<int>(s.region)] += s.length;
  }
  const double dendrite = by_type[static_cast<int>(NeuriteType::dendrite)];
  const double axon = by_type[static_cast<int>(NeuriteType::axon)];
  const double apical = by_type[static_cast<int>(NeuriteType::apical)];
  EXPECT_TRUE(close(group_length(doc, "basal_dendrite"), dendrite));
  EXPECT_TRUE(close(group_length(doc, "apical_dendrite"), apical));
  EXPECT_TRUE(close(group_length(doc, "dendrite_group"), dendrite + apical));
  EXPECT_TRUE(close(group_length(doc, "axon_group"), axon));
  EXPECT_TRUE(close(group_length(doc, "axon_group") + group_length(doc, "dendrite_group"),
                    model.total_length));
  EXPECT_TRUE(close(group_length(doc, "soma_group"), soma_path_length(m)));
  EXPECT_TRUE(close(group_length(doc, "all"), soma_path_length(m) + model.total_length));
  EXPECT_EQ(model_check::members_of(doc, "all").size(), doc.segments.size());
  EXPECT_EQ(group_of(doc, "soma_group")->lex_id, "sao1044911821");
  EXPECT_EQ(group_of(doc, "axon_group")->lex_id, "sao1770195789");
  EXPECT_EQ(group_of(doc, "dendrite_group")->lex_id, "sao1211023249");
}

// The neurites of a document, which an SWC file keeps (the soma it writes in the archives'
// three-point form): every segment after the soma's with its points and its parent counted
// from the first of them ("soma" for one that hangs from the soma), then the groups but the
// soma's cable.
std::string neurite_part(const NmlDocument& doc) {
  const auto soma = static_cast<long>(group_of(doc, "soma")->members.size());
  std::ostringstream text;
  text.precision(17);
  const auto put = [&](const NmlPoint& p) {
    text << ' ' << p.x << ' ' << p.y << ' ' << p.z << ' ' << p.diam;
  };
  for (const NmlSegment& s : doc.segments) {
    if (s.id < soma) continue;
    text << s.id - soma << " from ";
    if (s.parent.value_or(-1) < soma) {
      text << "soma";
    } else {
      text << *s.parent - soma << ' ' << s.fraction.value_or(-1);
    }
    if (s.proximal) put(*s.proximal);
    put(s.distal.value_or(NmlPoint{}));
    text << '\n';
  }
  for (const NmlGroup& g : doc.groups) {
    if (g.id == "soma") continue;
    text << g.id << ' ' << g.lex_id;
    for (const long m : g.members) text << ' ' << m - soma;
    for (const std::string& included : g.includes) text << ' ' << included;
    text << '\n';
  }
  return text.str();
}

TEST(NeuromlModel, CellsHoldTheKalvenDivision) {
  // Without the corpus (outside CI) the fixtures still go this way.
  if (testing::corpus_folder("swc").empty() && testing::corpus_required()) {
    ADD_FAILURE() << "no corpus beside the repository";
  }
  const std::vector<std::filesystem::path> cells = cells_to_convert();
  int cells_done = 0;
  for (const std::filesystem::path& file : cells) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = testing::read_file(file.string());
    if (testing::load(text, file.filename().string()).status != 0) continue;  // a refused cell
    // Enough segments that sections get several, so that their counts differ; every other
    // cell by the d_lambda rule, which counts the soma's too.
    Options options = neuroml_options(500);
    if (cells_done++ % 2 == 1) {
      options.n_requested = 1;
      options.d_lambda = 0.05;
    }
    const testing::Converted c = testing::convert(text, options, file.filename().string());
    ASSERT_EQ(c.loaded.status, 0) << c.loaded.errors;
    const std::string document = document_of(c, options);
    const NmlDocument doc = model_check::read_neuroml(document);
    EXPECT_EQ(doc.faults, std::vector<std::string>{});
    EXPECT_EQ(doc.cell_id, "cell");
    expect_segments_in_order(doc);
    expect_cables_match(doc, c.morphology(), c.model);
    expect_group_lengths(doc, c.morphology(), c.model);
    EXPECT_NE(doc.notes.find("\nsoma " + std::to_string(c.model.soma_nseg) + "\n"),
              std::string::npos);
    for (const Neurite& n : c.model.neurites) {
      for (std::size_t s = 0; s < n.sections.size(); ++s) {
        const std::string line = "\n" + n.name + "_" + std::to_string(s) + " " +
                                 std::to_string(n.sections[s].nseg) + "\n";
        EXPECT_NE(doc.notes.find(line), std::string::npos) << line;
      }
    }

    // By way of its SWC file, the cell gives the same neurites.
    const std::string swc = testing::capture_stream(
        [&](std::FILE* out) { EXPECT_EQ(write_swc_model(out, c.morphology()), 0); });
    const testing::Converted back = testing::convert(swc, options, "cell.swc");
    ASSERT_EQ(back.loaded.status, 0) << back.loaded.errors;
    const NmlDocument back_doc = model_check::read_neuroml(document_of(back, options));
    EXPECT_EQ(back_doc.faults, std::vector<std::string>{});
    EXPECT_EQ(neurite_part(back_doc), neurite_part(doc));
  }
}

}  // namespace
}  // namespace arborix
