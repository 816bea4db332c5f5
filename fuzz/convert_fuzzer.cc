// Feeds arbitrary bytes through the whole conversion as an input file: detection (and the
// typed readers forced, whatever the bytes look like), reader, soma, both translation
// families in every accuracy mode, and the model writers (SWC too) into a memory stream.
// Every record is built afresh per input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "output/header.h"
#include "readers/read_morphology.h"
#include "translate/translate.h"
#include "util/line_reader.h"

namespace {

struct Run {
  arborix::OutputSyntax syntax;
  arborix::Accuracy accuracy;
  std::optional<arborix::InputSyntax> forced = std::nullopt;
};

void convert(std::string_view text, const Run& run) {
  arborix::Options options;
  options.quiet = true;
  options.output_syntax = run.syntax;
  options.accuracy = run.accuracy;
  arborix::CollectedWarnings warnings;
  arborix::LineReader input(text);
  const arborix::ReadContext context{"fuzz", false, true, &warnings, run.forced};
  const arborix::Morphology m = arborix::read_morphology(input, context);
  const arborix::Model model =
      arborix::translate(m, options, "Thu Jan  1 00:00:00 1970\n", warnings);
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (out == nullptr) return;
  arborix::write_model(out, m, model, options);
  std::fclose(out);
  std::free(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using arborix::Accuracy;
  using arborix::InputSyntax;
  using arborix::OutputSyntax;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Run& run :
       {Run{OutputSyntax::kalven, Accuracy::entire_branch},
        Run{OutputSyntax::lorma, Accuracy::entire_branch},
        Run{OutputSyntax::multi, Accuracy::branch_points},
        Run{OutputSyntax::lorma, Accuracy::points}, Run{OutputSyntax::swc, Accuracy::branch_points},
        Run{OutputSyntax::kalven, Accuracy::branch_points, InputSyntax::swc},
        Run{OutputSyntax::kalven, Accuracy::branch_points, InputSyntax::asc}}) {
    try {
      convert(text, run);
    } catch (const arborix::RunError&) {
    }
  }
  return 0;
}
