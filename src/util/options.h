// The conversion options: parsed once from the command line by the driver and read-only
// for every stage after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/vocabulary.h"

namespace arborix {

struct Options {
  OutputSyntax output_syntax = OutputSyntax::kalven;
  // KALVEN output divides over each entire branch; --accuracy applies to LORMA and MULTI.
  Accuracy accuracy = Accuracy::branch_points;
  int n_requested = 1;
  double max_seg_length{};       // 0: no bound but the mean requested length
  double max_seg_diam_factor{};  // 0: none
  double ra = 75.0;
  // Segments by the d_lambda rule: this fraction of the length constant at `frequency` (Hz);
  // 0 when the length bound gives them.
  double d_lambda{};
  double frequency = 100.0;
  // The specific membrane capacitance, uF/cm2, that the model sets on every section when
  // given; the d_lambda rule takes 1 without it.
  std::optional<double> cm;
  // KALVEN output as the class of this name; the plain form when empty.
  std::string template_name;
  std::string label;
  bool average_z{};  // flatten a soma outline to its mean z
  // No banner and no progress lines; set also when standard error is no terminal, as
  // progress lines are only for a terminal.
  bool quiet{};
  bool strict{};                            // every input warning is an error
  std::optional<InputSyntax> input_syntax;  // forces a reader instead of recognising one

  // The switches of the stages after the model file, completed: drawing asks for at least
  // one destination and one morphology.
  bool verify{};
  bool draw_input{};
  bool draw_output{};
  bool to_fig{};
  bool to_graph{};
  std::string verify_name = "verify.txt";
  // A report larger than this is refused: its size grows with the square of the branch depth.
  std::uint64_t verify_limit = std::uint64_t{1} << 30;
  // Where the diagram and dendrogram files go; the working directory when empty.
  std::string figures_folder;
  // The JSON report of the conversion; none when empty.
  std::string report_name;

  // A drawing of the whole cell; no picture when the name is empty.
  std::string picture_name;
  View view = View::xy;
  bool picture_sections{};  // alternate shades show the sections or intervals

  std::string input_name = "stdin";    // as messages and the header name it
  std::string output_name = "stdout";  // as the LORMA capacity warning names it
  bool input_is_stdin = true;
  bool output_is_stdout = true;
};

}  // namespace arborix
