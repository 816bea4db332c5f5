/*
 * Runs whole conversions of generated cells and checks that the warning to recompile lorma comes
 * with lorma output of more than 4000 segments and not with the other cases. Each case writes a
 * QMX file, converts it with run_conversion, picks the program's own warnings from those collected
 * and then reads the model back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/run.h"
#include "support/test_support.h"

namespace arborix {
namespace {

// An unbranched QMX neurite of unit segments: divided between adjacent points it makes
// one interval per segment, so the run has `segments` segments with the soma.
std::string straight_neurite(int segments) {
  std::string text = " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n";
  char line[96];
  // One point per segment: 4000 points have 3999 intervals between them, and the soma makes 4000.
  // The type names are padded to three characters to keep the columns in place.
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
    OutputSyntax output_syntax;
    int segments;
    bool warns;
  };
  // The first two cases sit on either side of the limit; the third shows that the count alone does
  // not bring the warning.
  const Case cases[] = {{OutputSyntax::lorma, 4000, false},
                        {OutputSyntax::lorma, 4001, true},
                        {OutputSyntax::multi, 4001, false}};
  char dir_template[] = "/tmp/arborix_lorma_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string input = dir + "/cell.qmx";
  const std::string output = dir + "/cell.lorma";
  for (const Case& c : cases) {
    std::FILE* file = std::fopen(input.c_str(), "w");
    std::fputs(straight_neurite(c.segments).c_str(), file);
    std::fclose(file);

    Options options;
    options.quiet = true;
    options.output_syntax = c.output_syntax;
    options.accuracy = Accuracy::points;
    options.input_name = input;
    options.input_is_stdin = false;
    options.output_name = output;
    options.output_is_stdout = false;
    int status = -1;
    CollectedWarnings warnings;
    const std::string errors = testing::capture_stderr(
        [&] { status = run_conversion(options, std::string(testing::kEpochStamp), warnings); });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    // The cell has no soma: the input warnings are about its stand-in.
    std::string about_the_model;
    for (const CollectedWarnings::Entry& e : warnings.entries) {
      if (e.kind == WarningKind::program) about_the_model += e.lines;
    }
    EXPECT_EQ(about_the_model, c.warns ? "\narborix: WARNING: " + input +
                                             ": recompile lorma with NSEG >= 4001 before using " +
                                             output + "\n\n"
                                       : "")
        << c.segments;
    const std::string model = testing::read_file(output);
    EXPECT_EQ(model.substr(0, 2), "/*");
    // The model states its own count, which shows that a case really lies at 4000 or 4001. Without
    // this, a miscounted cell could pass as one that needs no warning.
    EXPECT_NE(model.find(" translated to " + std::to_string(c.segments) + " segments"),
              std::string::npos);
  }
  // rmdir removes only an empty directory, so the files go first.
  std::remove(input.c_str());
  std::remove(output.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace arborix
