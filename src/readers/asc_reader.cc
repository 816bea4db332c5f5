#include "readers/asc_reader.h"

#include <string>
#include <utility>

#include "readers/asc_parser.h"
#include "readers/asc_tokenizer.h"
#include "readers/asc_trees.h"

namespace arborix {

bool looks_like_asc(LineReader& input) {
  std::string_view line;
  while (input.read(line)) {
    for (const char c : line) {
      if (c == ';') break;  // a comment, to the end of its line
      if (class_of(c) != CharClass::blank) return c == '(';
    }
  }
  return false;
}

ImportedCell read_asc(std::string_view input_name, LineReader& input, WarningSink& warnings) {
  ImportedCell cell;
  CellTrees trees(cell.neurites);
  ParsedCell parsed = parse_asc(input_name, input, warnings, trees);
  cell.description = std::move(parsed.description);
  cell.soma = std::move(parsed.soma);
  return cell;
}

Morphology asc_morphology(LineReader& input, const ReadContext& context) {
  Morphology m;
  MorphologyTrees trees(m);
  const ParsedCell parsed = parse_asc(context.input_name, input, *context.warnings, trees);
  start_imported(m, InputSyntax::asc, parsed.description, parsed.soma.note, context);
  trees.finish();
  finish_imported(m, parsed.soma, context);
  return m;
}

}  // namespace arborix
