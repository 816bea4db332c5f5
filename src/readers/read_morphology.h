// The input stage: the description lines, the detection of the input syntax, its reader
// and the soma reconstruction.
#pragma once

#include <span>
#include <string_view>

#include "morph/morphology.h"
#include "readers/reader_support.h"
#include "util/line_reader.h"

namespace arborix {

// A reader continues `input` after line `lines_before` (the header line of its syntax, or
// 0 when it reads the whole input again from memory) and returns the morphology with its
// trees and soma points or outline; the detection completes the soma. It throws a
// RunError when the input is bad.
using ReadFunction = Morphology (*)(LineReader& input, int lines_before,
                                    const ReadContext& context);

enum class Recognition {
  header_line,  // a line that begins with `header` names the syntax; the lines before it
                // are the description
  by_content,   // no header line anywhere: `recognise` looks at the whole input text
};

struct ReaderRow {
  InputSyntax syntax;
  Recognition recognition;
  std::string_view header;               // header_line rows
  bool (*recognise)(LineReader& input);  // by_content rows: reads the input from its start
  ReadFunction read;
};

// The rows in the order they are tried: header rows against each line in turn, then, when
// the input had no header line, the content rows against the whole input read again.
std::span<const ReaderRow> reader_table();

// The header row whose header begins `line`, or null.
const ReaderRow* header_row_for(std::string_view line);

// Reads the whole input; throws a RunError after a bad or unrecognised input. A missing
// soma only warns. A syntax that the context forces is the only one looked for: a legacy
// one still needs its header line (any other header line is description), SWC and ASC
// read the whole input.
Morphology read_morphology(LineReader& input, const ReadContext& context);

// The reader functions of the table.
Morphology read_qmx(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_nevin(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_douglas2d(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_douglas3d(LineReader& input, int lines_before, const ReadContext& context);
// The typed formats read the whole input, whatever `lines_before` says.
Morphology read_swc_morphology(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_asc_morphology(LineReader& input, int lines_before, const ReadContext& context);

}  // namespace arborix
