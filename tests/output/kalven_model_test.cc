// Whole model files from QMX text: the data blocks against the structure the geometry
// procedure expects, and a large generated cell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "output/kalven_writer.h"
#include "support/qmx_text.h"
#include "support/test_support.h"
#include "translate/translate.h"

namespace arborix {
namespace {

using testing::qmx_line;

Options kalven_options() {
  Options options;
  options.output_syntax = OutputSyntax::kalven;
  options.accuracy = Accuracy::entire_branch;
  options.quiet = true;
  return options;
}

struct Converted {
  const Options options = kalven_options();
  const testing::Converted converted;
  const Morphology& neuron = converted.morphology();
  const Neurites& neurites = converted.model.neurites;
  std::string model;

  explicit Converted(const std::string& points)
      : converted(testing::convert(testing::qmx_listing(points), options)) {
    model = testing::capture_stream(
        [&](std::FILE* out) { EXPECT_EQ(write_kalven(out, neuron, converted.model, options), 0); });
  }
};

// The data blocks follow the call of the geometry procedure and end before the comment
// that opens its replacement. fscan() takes the numbers and passes over the headings.
struct DataBlocks {
  std::vector<double> numbers;
  std::vector<std::string> headings;
};

DataBlocks data_blocks(const std::string& model) {
  const std::string call = "\ngeometry()\n";
  const std::size_t begin = model.find(call);
  const std::size_t end = model.rfind("\n/*");
  DataBlocks blocks;
  if (begin == std::string::npos || end == std::string::npos || end < begin) return blocks;
  std::istringstream words(model.substr(begin + call.size(), end - begin - call.size()));
  std::string word;
  while (words >> word) {
    char* rest = nullptr;
    const double value = std::strtod(word.c_str(), &rest);
    if (*rest == '\0') {
      blocks.numbers.push_back(value);
    } else {
      blocks.headings.push_back(word);
    }
  }
  return blocks;
}

// Reads the numbers as the geometry procedure does and checks each against the structure.
void expect_data_blocks_match(const Converted& c) {
  const DataBlocks blocks = data_blocks(c.model);
  for (const std::string& heading : blocks.headings) {
    EXPECT_EQ(heading.find_first_of("0123456789"), std::string::npos) << heading;
  }
  std::size_t next = 0;
  auto take = [&] { return next < blocks.numbers.size() ? blocks.numbers[next++] : -1e300; };
  ASSERT_EQ(take(), c.neuron.n_soma_points());
  for (const SomaPoint& p : c.neuron.soma_points) {
    EXPECT_NEAR(take(), p.x, 1e-4 * (1 + std::abs(p.x)));
    next += 3;
  }
  for (const Neurite& n : c.neurites) {
    for (const Section& s : n.sections) {
      ASSERT_EQ(take(), s.nseg);
      ASSERT_EQ(take(), static_cast<double>(s.n_points));
      next += 4 * s.n_points;
    }
  }
  for (const Neurite& n : c.neurites) {
    for (std::size_t i = 1; i < n.sections.size(); ++i) {
      ASSERT_EQ(take(), n.sections[i].parent);
      ASSERT_EQ(take(), n.sections[i].parent_x);
    }
  }
  EXPECT_EQ(next, blocks.numbers.size());
}

TEST(KalvenModel, DataBlocksHoldWhatTheGeometryProcedureReads) {
  // A square soma outline, a branched neurite with a spine point, one of zero length
  // (left out) and a one-section neurite.
  const Converted c(qmx_line(1, "SOS", 0, 0, 0, 0) + qmx_line(2, "SCP", 0, 10, 0, 0) +
                    qmx_line(3, "SCP", 10, 10, 0, 0) + qmx_line(4, "SOE", 10, 0, 0, 0) +
                    qmx_line(5, "MTO", 10, 5, 0, 2) + qmx_line(6, "BP", 20, 5, 0, 2) +
                    qmx_line(7, "SB", 25, 5, 0, 0.5) + qmx_line(8, "BP", 30, 5, 0, 1) +
                    qmx_line(9, "NE", 40, 5, 0, 1) + qmx_line(10, "NE", 30, 15, 0, 1) +
                    qmx_line(11, "NE", 20, 15, 0, 1) + qmx_line(12, "MTO", 0, 5, 0, 2) +
                    qmx_line(13, "NE", 0, 5, 0, 2) + qmx_line(14, "MTO", 5, 10, 0, 2) +
                    qmx_line(15, "NE", 5, 20, 0, 1));
  ASSERT_EQ(c.neurites.size(), 3u);
  EXPECT_EQ(c.neurites[0].sections.size(), 5u);
  EXPECT_TRUE(c.neurites[1].sections.empty());
  EXPECT_EQ(c.neuron.n_soma_points(), 4);
  expect_data_blocks_match(c);
}

// A reproducible cell of exactly n tree points in a few trees off a soma outline: random
// walks with branch points, every line in its columns.
std::string generated_cell(int n, int trees) {
  std::string text = qmx_line(1, "SOS", -10, -10, 0, 0) + qmx_line(2, "SCP", -10, 10, 0, 0) +
                     qmx_line(3, "SCP", 10, 10, 0, 0) + qmx_line(4, "SOE", 10, -10, 0, 0);
  unsigned state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  auto step = [&](double v) {
    v += static_cast<double>(next() % 400) / 100 - 2;  // -2 to 1.99
    return v > 900 || v < -900 ? 0.0 : v;
  };
  int number = 4;
  for (int t = 0; t < trees; ++t) {
    int left = n / trees + (t < n % trees ? 1 : 0);
    struct Place {
      double x, y, z;
    };
    Place p{10.0 * t, 0, 0};
    std::vector<Place> pending;
    text += qmx_line(++number, "MTO", p.x, p.y, p.z, 2);
    --left;
    while (left > 0) {
      p = {step(p.x), step(p.y), step(p.z)};
      const unsigned roll = next() % 100;
      const double diam = 0.5 + static_cast<double>(next() % 100) / 100;
      const bool must_close = left == static_cast<int>(pending.size()) + 1;
      if (must_close || (roll < 3 && !pending.empty())) {
        text += qmx_line(++number, "NE", p.x, p.y, p.z, diam);
        if (!pending.empty()) {
          p = pending.back();
          pending.pop_back();
        }
      } else if (roll < 8 && left > static_cast<int>(pending.size()) + 2) {
        text += qmx_line(++number, "BP", p.x, p.y, p.z, diam);
        pending.push_back(p);
      } else {
        text += qmx_line(++number, roll < 10 ? "SB" : "CP", p.x, p.y, p.z, diam);
      }
      --left;
    }
  }
  return text;
}

TEST(KalvenModel, HundredThousandPointCellConvertsQuickly) {
  const auto start = std::chrono::steady_clock::now();
  const Converted c(generated_cell(100000, 4));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(c.neuron.n_tree_points, 100000);
  ASSERT_EQ(c.neurites.size(), 4u);
  // Every tree point but the roots lies in exactly one section, which adds its start
  // location; with the presets every section has one segment.
  std::size_t sections = 0;
  std::size_t points = 0;
  for (const Neurite& n : c.neurites) {
    sections += n.sections.size();
    for (const Section& s : n.sections) points += s.n_points;
  }
  EXPECT_GT(sections, 1000u);
  EXPECT_EQ(points, 100000 - 4 + sections);
  EXPECT_EQ(c.converted.model.n_segments, static_cast<int>(1 + sections));
  expect_data_blocks_match(c);
}

}  // namespace
}  // namespace arborix
