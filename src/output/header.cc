#include "output/header.h"

#include "output/kalven_writer.h"
#include "output/lorma_writer.h"
#include "output/syntax_names.h"
#include "translate/translate.h"
#include "util/output_stream.h"

namespace arborix {
namespace {

std::string_view accuracy_wording(int accuracy) {
  switch (accuracy) {
    case 0:
      return "over each entire branch.\n";
    case 1:
      return "between adjacent digitized\nbranch points.\n";
    case 2:
      return "between adjacent digitized\npoints.\n";
    default:
      return "";
  }
}

// The input name and the label stand inside the header comment too.
std::string without_comment_ends(std::string text) {
  remove_comment_ends(text);
  return text;
}

}  // namespace

void remove_comment_ends(std::string& text) {
  // A stack-like pass: a '/' that follows a kept '*' cancels it, which also catches the
  // pairs that a removal brings together. In place: the output file is open by now, and a
  // copy of a long description could fail there.
  std::size_t kept = 0;
  for (const char c : text) {
    if (c == '/' && kept > 0 && text[kept - 1] == '*') {
      --kept;
    } else {
      text[kept++] = c;
    }
  }
  text.resize(kept);
}

int write_model(std::FILE* out, Neuron& neuron, const LormaLists& lists, const Neurites& neurites) {
  if (is_lorma_family(neuron.output_syntax)) return write_lorma(out, neuron, lists);
  return write_kalven(out, neuron, neurites);
}

int write_header_comment(std::FILE* out, Neuron& neuron) {
  remove_comment_ends(neuron.description);
  std::fprintf(out, "/*%.*s\n", static_cast<int>(kDashRule.size()), kDashRule.data());
  std::fprintf(out, "%%%c%%  %%%c%%\n", 'W', 'G');
  write_summary(out, neuron);
  std::fprintf(out, "%.*s*/\n", static_cast<int>(kDashRule.size()), kDashRule.data());
  return stream_status(out);
}

int write_summary(std::FILE* out, const Neuron& n) {
  const std::string_view input_syntax = SyntaxNames.at(static_cast<std::size_t>(n.input_syntax));
  const std::string_view output_syntax =
      SyntaxNames.at(static_cast<std::size_t>(n.output_syntax) + 4);
  std::fprintf(out, "%s %s translated %24.24s by arborix %s\n",
               without_comment_ends(n.input_name).c_str(), without_comment_ends(n.label).c_str(),
               n.time_stamp.c_str(), "%I%");
  std::fprintf(out, "source file syntax: %.*s\n", static_cast<int>(input_syntax.size()),
               input_syntax.data());
  std::fprintf(out, "output file syntax: %.*s\n", static_cast<int>(output_syntax.size()),
               output_syntax.data());
  std::fprintf(out, "soma: diameter = %g um  length = %g um  area = %g um2\n", n.soma_diam,
               n.soma_length, n.soma_area);
  std::fprintf(out, "      %d three-D points", n.n_soma_points);
  if (n.n_outline_points != 0) std::fprintf(out, "; %d outline points", n.n_outline_points);
  if (n.soma_first != 0 || n.soma_last != 0) {
    std::fprintf(out, " numbered %d-%d", n.soma_first, n.soma_last);
  }
  put(out, "\n");
  if (n.n_outline_points != 0) {
    std::fprintf(out, "      outline diameter = %g um%s\n", n.outline_diam,
                 n.average_z != 0 ? "; z coordinates averaged" : "");
  }
  std::fprintf(out, "%d primary neurites\n", n.n_neurites);
  std::fprintf(out, "%d branches totaling %g um in length, %g um2 in area\n", n.n_branches,
               n.total_length, n.total_area);
  std::fprintf(out, "%d tree points translated to %d segments (%d requested)\n", n.n_tree_points,
               n.n_segments, n.n_requested);
  put(out, "Neurites divided into segments of equal dx ");
  put(out, accuracy_wording(n.accuracy));
  std::fprintf(out, "Segment length constrained to be < %g um", n.max_seg_length);
  if (n.max_seg_diam_factor > 0) {
    std::fprintf(out, ", or < %g times\n", n.max_seg_diam_factor);
    put(out, "mean diameter of translation interval, whichever is less.\n");
  } else {
    put(out, ".\n");
  }
  put(out, n.description);
  return stream_status(out);
}

}  // namespace arborix
