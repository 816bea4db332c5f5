#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "diagram/diagram.h"
#include "driver/run.h"
#include "support/test_support.h"
#include "translate/translate.h"

namespace arborix {
namespace {

// An unbranched QMX neurite of unit segments: divided between adjacent points it makes
// one interval per segment, so the run has `segments` segments with the soma.
std::string straight_neurite(int segments) {
  std::string text = " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n";
  char line[96];
  for (int k = 0; k < segments; ++k) {
    const char* type = k == 0 ? "MTO" : k == segments - 1 ? " NE" : " CP";
    std::snprintf(line, sizeof line, "%8d%s     %8.1f%8.1f%8.1f%8.1f\n", k + 1, type, double(k),
                  0.0, 0.0, 1.0);
    text += line;
  }
  return text;
}

TEST(LormaWarning, OnlyForLormaBeyond4000Segments) {
  struct Case {
    int output_syntax;
    int segments;
    bool warns;
  };
  const Case cases[] = {{kLorma, 4000, false}, {kLorma, 4001, true}, {kMulti, 4001, false}};
  char dir_template[] = "/tmp/arborix_lorma_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string input = dir + "/cell.qmx";
  const std::string output = dir + "/cell.lorma";
  for (const Case& c : cases) {
    std::FILE* file = std::fopen(input.c_str(), "w");
    std::fputs(straight_neurite(c.segments).c_str(), file);
    std::fclose(file);

    Neuron neuron;
    preset_neuron(neuron);
    neuron.quiet = true;
    neuron.output_syntax = c.output_syntax;
    neuron.accuracy = 2;
    neuron.input_name = input;
    neuron.output_name = output;
    Diagram diagram_settings;
    preset_diagram_settings(diagram_settings);
    RunStreams streams;
    int status = -1;
    const std::string errors = testing::capture_stderr(
        [&] { status = run_conversion(RunSettings{}, streams, neuron, diagram_settings); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(neuron.n_segments, c.segments);
    std::string expected = "arborix: WARNING: not enough soma points\n";
    if (c.warns) {
      expected += "\nWARNING: recompile lorma with NSEG >= 4001 before using " + output + "\n\n";
    }
    EXPECT_EQ(errors, expected) << c.output_syntax << " " << c.segments;
    EXPECT_EQ(testing::read_file(output).substr(0, 2), "/*");
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace arborix
