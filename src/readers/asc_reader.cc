// Neurolucida ASC input: nested lists of contours, trees, marker sets and metadata, parsed
// straight into the trees of a morphology.
#include <string>
#include <utility>

#include "readers/asc_parser.h"
#include "readers/asc_tokenizer.h"
#include "readers/asc_trees.h"
#include "readers/imported_morphology.h"
#include "readers/read_morphology.h"

namespace arborix {

Verdict recognise_asc(std::string_view line) {
  for (const char c : line) {
    if (c == ';') break;  // a comment, to the end of its line
    if (class_of(c) != CharClass::blank) return c == '(' ? Verdict::yes : Verdict::no;
  }
  return Verdict::undecided;
}

Morphology read_asc(LineReader& input, int /*lines_before*/, const ReadContext& context) {
  Morphology m;
  AscTrees trees(m);
  const ParsedCell parsed =
      parse_asc(context.input_name, input, *context.warnings, trees, context.average_z);
  start_imported(m, InputSyntax::asc, parsed.description, parsed.soma.note, context);
  trees.finish();
  finish_imported(m, parsed.soma);
  return m;
}

}  // namespace arborix
