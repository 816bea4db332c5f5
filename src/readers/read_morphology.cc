#include "readers/read_morphology.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "morph/soma.h"
#include "readers/asc_reader.h"
#include "readers/imported_morphology.h"
#include "readers/swc_reader.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

// The content rows are tried only when no header line was found, SWC first.
constexpr std::array<ReaderRow, 6> kReaders{{
    {InputSyntax::qmx, Recognition::header_line,
     " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment", nullptr, read_qmx},
    {InputSyntax::nevin, Recognition::header_line, " */ ", nullptr, read_nevin},
    {InputSyntax::douglas2d, Recognition::header_line, "branchID br.ord. seglth segdiam term",
     nullptr, read_douglas2d},
    {InputSyntax::douglas3d, Recognition::header_line, "3d", nullptr, read_douglas3d},
    {InputSyntax::swc, Recognition::by_content, "", looks_like_swc, read_swc_morphology},
    {InputSyntax::asc, Recognition::by_content, "", looks_like_asc, read_asc_morphology},
}};

void mark_source(Morphology& m, InputSyntax syntax, const ReadContext& context) {
  m.input_syntax = syntax;
  if (strsave(m.input_name, context.input_name) != 0) end_run(1);
}

Morphology read_with(const ReaderRow& row, LineReader& input, int lines_before,
                     const ReadContext& context) {
  Morphology m = row.read(input, lines_before, context);
  mark_source(m, row.syntax, context);
  return m;
}

void complete(Morphology& m, const ReadContext& context) {
  complete_soma(m, context.average_z, *context.warnings);
}

// The legacy listing whose header is line `header_line`, the input just after it.
Morphology read_after_header(const ReaderRow& row, LineReader& input, int header_line,
                             std::string description, const ReadContext& context) {
  input.stop_keeping();
  Morphology m = read_with(row, input, header_line, context);
  m.description = std::move(description);
  complete(m, context);
  return m;
}

// "A", "A or B", "A, B or C".
std::string listed(const std::vector<std::string_view>& names, std::string_view last_word) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + 1 == names.size() && i > 0) {
      text += ' ';
      text += last_word;
      text += ' ';
    } else if (i > 0) {
      text += ", ";
    }
    text += names[i];
  }
  return text;
}

// Why an input with no header line was not read, worded from the table's rows (or the one
// row the command line forced).
std::string no_syntax_found(std::string_view input_name, const ReaderRow* forced) {
  if (forced != nullptr) {
    return std::string(input_name) + ": the input ends without a " +
           std::string(name_of(forced->syntax).title) + " header line\n";
  }
  std::vector<std::string_view> headers;
  std::vector<std::string_view> contents;
  for (const ReaderRow& row : kReaders) {
    (row.recognition == Recognition::header_line ? headers : contents)
        .push_back(name_of(row.syntax).title);
  }
  std::string text(input_name);
  text += ": the input ends without a ";
  text += listed(headers, "or");
  text += " header line";
  if (contents.size() == 1) text += ", and its content is not ";
  if (contents.size() == 2) text += ", and its content is neither ";
  if (contents.size() > 2) text += ", and its content is none of ";
  text += listed(contents, contents.size() == 2 ? "nor" : "or");
  text += '\n';
  return text;
}

const ReaderRow& row_of(InputSyntax syntax) {
  for (const ReaderRow& row : kReaders) {
    if (row.syntax == syntax) return row;
  }
  return kReaders.front();
}

// The header row that `line` begins with, among the rows allowed: all of them, or the one
// that the command line forced.
const ReaderRow* header_row_among(std::string_view line, const ReaderRow* forced) {
  if (forced == nullptr) return header_row_for(line);
  return line.starts_with(forced->header) ? forced : nullptr;
}

// The lines of `input` before `header_line` (a view into it), each ending in "\n".
std::string description_before(std::string_view input, std::string_view header_line) {
  const auto size = static_cast<std::size_t>(header_line.data() - input.data());
  LineReader lines(input.substr(0, size));
  std::string description;
  if (strsave(description, "") != 0) end_run(1);
  std::string_view line;
  while (lines.read(line)) {
    if (stradd(description, line) != 0 || stradd(description, "\n") != 0) end_run(1);
  }
  return description;
}

// The same, from an input that goes back to its start, which is then left after the header
// line `header_line`.
std::string description_read_again(LineReader& input, int header_line) {
  std::string description;
  if (strsave(description, "") != 0) end_run(1);
  input.read_again(false);
  std::string_view line;
  for (int n = 1; n <= header_line && input.read(line); ++n) {
    if (n == header_line) break;
    if (stradd(description, line) != 0 || stradd(description, "\n") != 0) end_run(1);
  }
  return description;
}

// An input that goes back to its start, read in one pass when it looks like SWC: as the
// search for a header line would, a header line that comes before the end still makes it a
// legacy listing, and a failed read is the search's failure. When it does not look like SWC,
// nothing: the input is then back after its first line.
std::optional<Morphology> read_as_swc_first(LineReader& input, const ReadContext& context) {
  input.read_again(true);
  if (!looks_like_swc(input)) {
    input.read_again(false);
    std::string_view line;
    input.read(line);
    return std::nullopt;
  }
  input.read_again(true);
  const ReaderRow* header = nullptr;
  SwcWatch watch{[&](std::string_view line) { return (header = header_row_for(line)) != nullptr; }};
  std::optional<Morphology> m = swc_morphology(input, context, watch);
  if (m) {
    mark_source(*m, InputSyntax::swc, context);
  } else if (watch.failed_at != 0) {
    reject_read_error("read_neuron", context, input, watch.failed_at,
                      no_syntax_found(context.input_name, nullptr));
  } else {
    m = read_after_header(*header, input, watch.stopped_at,
                          description_read_again(input, watch.stopped_at), context);
  }
  return m;
}

}  // namespace

std::span<const ReaderRow> reader_table() {
  return kReaders;
}

const ReaderRow* header_row_for(std::string_view line) {
  for (const ReaderRow& row : kReaders) {
    if (row.recognition == Recognition::header_line && line.starts_with(row.header)) return &row;
  }
  return nullptr;
}

Morphology read_swc_morphology(LineReader& input, int /*lines_before*/,
                               const ReadContext& context) {
  return swc_morphology(input, context);
}

Morphology read_asc_morphology(LineReader& input, int /*lines_before*/,
                               const ReadContext& context) {
  return asc_morphology(input, context);
}

Morphology read_morphology(LineReader& input, const ReadContext& context) {
  const ReaderRow* forced = context.input_syntax ? &row_of(*context.input_syntax) : nullptr;
  if (forced != nullptr && forced->recognition == Recognition::by_content) {
    return read_with(*forced, input, 0, context);  // the reader completes the soma itself
  }
  // With no header line the content rows read the input again: from its start when it can
  // go back, else from the lines kept in the reader's buffer.
  const bool can_read_again = input.can_read_again();
  if (!can_read_again) input.keep_input();
  int line_number = 0;
  std::string_view line;
  while (input.read(line)) {
    ++line_number;
    if (const ReaderRow* row = header_row_among(line, forced)) {
      std::string description = can_read_again ? description_read_again(input, line_number)
                                               : description_before(input.kept(), line);
      return read_after_header(*row, input, line_number, std::move(description), context);
    }
    // A file that looks like SWC is read at once, the search for a header line on the way.
    if (line_number == 1 && forced == nullptr && can_read_again) {
      if (std::optional<Morphology> m = read_as_swc_first(input, context)) return std::move(*m);
    }
  }
  if (!input.failed() && forced == nullptr) {
    // Read again as from a copy of the lines, each ending in a single "\n".
    std::string text;
    if (!can_read_again) {
      text = input.take_kept();
      end_lines_plainly(text);
    }
    LineReader kept(text);
    LineReader& again = can_read_again ? input : kept;
    for (const ReaderRow& row : kReaders) {
      if (row.recognition != Recognition::by_content) continue;
      again.read_again(true);
      if (!row.recognise(again)) continue;
      again.read_again(true);
      if (can_read_again) return read_with(row, input, 0, context);
      LineReader owned(std::move(text));
      return read_with(row, owned, 0, context);  // the readers complete the soma themselves
    }
  }
  reject_read_error("read_neuron", context, input, line_number + 1,
                    no_syntax_found(context.input_name, forced));
}

}  // namespace arborix
