// The input stage: the detection of the input syntax by the table of readers, the reader,
// and the soma reconstruction.
#pragma once

#include <span>
#include <string_view>

#include "morph/morphology.h"
#include "readers/reader_support.h"
#include "util/line_reader.h"

namespace arborix {

// A reader continues `input` after line `lines_before` (the header line of its syntax, or
// 0 when it reads the input from its first line) and returns the morphology with its trees
// and its soma points or outline as the input gives them. It throws a RunError when the
// input is bad.
using ReadFunction = Morphology (*)(LineReader& input, int lines_before,
                                    const ReadContext& context);

// What a line of the input tells about a syntax that is recognised by its content.
enum class Verdict { undecided, yes, no };

struct ReaderRow {
  InputSyntax syntax;
  SyntaxName name;  // its option word and its title
  // A line that begins with the header names the syntax, wherever it comes; the lines
  // before it are the description.
  std::string_view header;
  // A syntax without a header: the first line that is not undecided tells whether the input
  // is in it. Such a row counts only when no line of the whole input is a header line.
  Verdict (*recognise)(std::string_view line);
  ReadFunction read;

  bool by_content() const { return recognise != nullptr; }
};

// The rows in the order they are tried: header rows against each line in turn, the content
// rows in order on the lines that decide them.
std::span<const ReaderRow> reader_table();

// The header row whose header begins `line`, or null.
const ReaderRow* header_row_for(std::string_view line);

// Reads the whole input, once; throws a RunError after a bad or unrecognised input. A
// missing soma only warns. A syntax that the context forces is the only one looked for: a
// legacy one still needs its header line (any other header line is description), SWC and
// ASC read the whole input.
Morphology read_morphology(LineReader& input, const ReadContext& context);

// The readers of the table, each in a file of its own.
Morphology read_qmx(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_nevin(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_douglas2d(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_douglas3d(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_swc(LineReader& input, int lines_before, const ReadContext& context);
Morphology read_asc(LineReader& input, int lines_before, const ReadContext& context);

// After `#` comment lines and blank lines, a line that starts with at least 7 numbers.
Verdict recognise_swc(std::string_view line);
// After ';' comments and white space, a '('.
Verdict recognise_asc(std::string_view line);

}  // namespace arborix
