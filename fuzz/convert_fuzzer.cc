// Feeds arbitrary bytes through the whole conversion as an input file: detection, reader,
// soma, both translation families in every accuracy mode, and the model writers into a
// memory stream. Every record is built afresh per input. Run it with -close_fd_mask=2:
// messages about bad input come by the thousand.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "morph/read_neuron.h"
#include "output/header.h"
#include "translate/translate.h"
#include "util/alloc.h"
#include "util/line_reader.h"

namespace {

void convert(std::string_view text, int output_syntax, int accuracy) {
  arborix::Neuron neuron;
  arborix::preset_neuron(neuron);
  neuron.input_name = "fuzz";
  neuron.quiet = true;
  neuron.output_syntax = output_syntax;
  neuron.accuracy = accuracy;
  arborix::LineReader input(text);
  if (arborix::read_neuron(input, neuron) != 0) return;
  arborix::LormaLists lists;
  arborix::Neurites neurites;
  arborix::translate(neuron, lists, neurites);
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (out == nullptr) return;
  arborix::write_model(out, neuron, lists, neurites);
  std::fclose(out);
  std::free(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  struct Run {
    int output_syntax, accuracy;
  };
  for (const Run run : {Run{1, 0}, Run{0, 0}, Run{2, 1}, Run{0, 2}}) {
    try {
      convert(text, run.output_syntax, run.accuracy);
    } catch (const arborix::RunEnded&) {
    }
  }
  return 0;
}
