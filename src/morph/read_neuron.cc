/*
 * Fills a Neuron from one input: lines collect in the description until one begins with a known
 * header, and that header's reader then continues on the same LineReader. soma_from_outline steps
 * in only when the reader left no soma points, and soma_cylinder comes last because it needs at
 * least two.
 */
#include "morph/read_neuron.h"

#include <array>
#include <cstdio>

#include "morph/branch_stack.h"
#include "morph/soma.h"
#include "readers/reader_support.h"
#include "readers/readers.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

using Reader = int (*)(LineReader&, Neuron&, int);

struct Header {
  std::string_view text;
  Reader reader;
};

// Tested in this order against the beginning of each line.
constexpr std::array<Header, 4> kHeaders{{
    {" Point  Type  Tag      X       Y       Z  Thick   Name    Attachment", read_qmx_neuron},
    {" */ ", read_nevin},
    {"branchID br.ord. seglth segdiam term", read_rd_neuron},
    {"3d", read_douglas3d_neuron},
}};

Reader reader_for(std::string_view line) {
  for (const Header& header : kHeaders) {
    if (line.starts_with(header.text)) return header.reader;
  }
  return nullptr;
}

}  // namespace

int read_neuron(LineReader& input, Neuron& neuron) {
  reset_branch_stack();
  if (strsave(neuron.description, "") != 0) end_run(1);
  int line_number = 0;
  std::string_view line;
  Reader reader = nullptr;
  while (reader == nullptr) {
    // The line that failed is the one after the last counted, hence the + 1.
    if (!input.read(line)) return report_read_error("read_neuron", neuron, input, line_number + 1);
    ++line_number;
    reader = reader_for(line);
    // The header line itself stays out of the description.
    if (reader == nullptr &&
        (stradd(neuron.description, line) != 0 || stradd(neuron.description, "\n") != 0)) {
      end_run(1);
    }
  }
  if (reader(input, neuron, line_number) != 0) return 1;
  if (neuron.soma_points.empty()) soma_from_outline(neuron);
  // Still a success: the caller gets the trees, but soma_cylinder is not run.
  if (neuron.n_soma_points < 2) {
    std::fputs("arborix: WARNING: not enough soma points\n", stderr);
    return 0;
  }
  soma_cylinder(neuron);
  return 0;
}

}  // namespace arborix
