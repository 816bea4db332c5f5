#include "readers/read_morphology.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morph/soma.h"
#include "util/alloc.h"
#include "util/dynstring.h"

namespace arborix {
namespace {

constexpr ReaderRow legacy_row(InputSyntax syntax, std::string_view header, ReadFunction read) {
  return {syntax, name_of(syntax), header, nullptr, read};
}

constexpr ReaderRow content_row(InputSyntax syntax, Verdict (*recognise)(std::string_view),
                                ReadFunction read) {
  return {syntax, name_of(syntax), "", recognise, read};
}

constexpr std::array<ReaderRow, 6> kReaders{{
    legacy_row(InputSyntax::qmx,
               " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment", read_qmx),
    legacy_row(InputSyntax::nevin, " */ ", read_nevin),
    legacy_row(InputSyntax::douglas2d, "branchID br.ord. seglth segdiam term", read_douglas2d),
    legacy_row(InputSyntax::douglas3d, "3d", read_douglas3d),
    content_row(InputSyntax::swc, recognise_swc, read_swc),
    content_row(InputSyntax::asc, recognise_asc, read_asc),
}};

Morphology run(const ReaderRow& row, LineReader& input, int lines_before,
               const ReadContext& context) {
  if (context.syntax_read != nullptr) *context.syntax_read = row.syntax;
  Morphology m = row.read(input, lines_before, context);
  m.input_syntax = row.syntax;
  if (strsave(m.input_name, context.input_name) != 0) end_run(1);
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
           std::string(forced->name.title) + " header line\n";
  }
  std::vector<std::string_view> headers;
  std::vector<std::string_view> contents;
  for (const ReaderRow& row : kReaders)
    (row.by_content() ? contents : headers).push_back(row.name.title);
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

// The legacy listing whose header line `header_line` the input just gave, its description
// the kept lines before it.
Morphology read_after_header(const ReaderRow& row, LineReader& input, std::string_view header_line,
                             const ReadContext& context) {
  std::string description = description_before(input.kept(), header_line);
  input.stop_keeping();
  Morphology m = run(row, input, input.lines_read(), context);
  m.description = std::move(description);
  return m;
}

// The content rows' verdicts on the lines so far.
class ContentVerdicts {
 public:
  // The row that the lines up to `line` decide for, or null while none is decided: the
  // first content row that says yes, once every content row before it said no.
  const ReaderRow* see(std::string_view line) {
    std::size_t k = 0;
    for (const ReaderRow& row : kReaders) {
      if (!row.by_content()) continue;
      Verdict& verdict = verdicts_[k++];
      if (verdict == Verdict::undecided) verdict = row.recognise(line);
      if (verdict == Verdict::yes) return &row;
      if (verdict == Verdict::undecided) return nullptr;
    }
    return nullptr;
  }

 private:
  std::array<Verdict, kReaders.size()> verdicts_{};
};

// How far into an input whose content decided a header line still makes it a legacy listing,
// whose description the lines before it are: far enough for any description, near enough
// that the lines kept meanwhile cost little beside a large cell.
constexpr std::size_t kHeaderLineWithin = std::size_t{1} << 20;

bool is_header_line(std::string_view line) {
  return header_row_for(line) != nullptr;
}

// The whole input, its lines so far handed out again, by the row its content decided for,
// as long as no header line follows within kHeaderLineWithin: until the input has ended
// without one, the reading and its warnings count for nothing.
Morphology read_by_content(const ReaderRow& row, LineReader& input, const ReadContext& context) {
  input.replay();
  input.stop_at(is_header_line, kHeaderLineWithin);
  CollectedWarnings held;
  ReadContext holding = context;
  holding.warnings = &held;
  std::optional<Morphology> m;
  std::optional<RunError> error;
  try {
    m = run(row, input, 0, holding);
  } catch (const RunError& e) {
    error = e;
  }
  std::string_view line;
  while (!input.failed() && input.read(line)) {
  }
  if (input.stopped()) {
    const std::string_view header = input.stopping_line();
    input.go_on();
    return read_after_header(*header_row_for(header), input, header, context);
  }
  if (input.failed()) {
    reject_read_error("read_neuron", context, input, input.lines_read() + 1,
                      no_syntax_found(context.input_name, nullptr));
  }
  input.go_on();
  input.stop_keeping();
  if (error) throw std::move(*error);
  for (const CollectedWarnings::Entry& entry : held.entries) {
    context.warnings->warn(entry.kind, entry.lines);
  }
  return std::move(*m);
}

// Looks at each line for a header line and, unless a syntax is forced, for the content that
// decides a content row.
Morphology detect_and_read(LineReader& input, const ReaderRow* forced, const ReadContext& context) {
  input.keep_input();
  ContentVerdicts verdicts;
  std::string_view line;
  while (input.read(line)) {
    if (const ReaderRow* row = header_row_among(line, forced)) {
      return read_after_header(*row, input, line, context);
    }
    if (forced != nullptr) continue;
    if (const ReaderRow* row = verdicts.see(line)) return read_by_content(*row, input, context);
  }
  reject_read_error("read_neuron", context, input, input.lines_read() + 1,
                    no_syntax_found(context.input_name, forced));
}

}  // namespace

std::span<const ReaderRow> reader_table() {
  return kReaders;
}

const ReaderRow* header_row_for(std::string_view line) {
  for (const ReaderRow& row : kReaders) {
    if (!row.by_content() && line.starts_with(row.header)) return &row;
  }
  return nullptr;
}

Morphology read_morphology(LineReader& input, const ReadContext& context) {
  const ReaderRow* forced = context.input_syntax ? &row_of(*context.input_syntax) : nullptr;
  Morphology m = forced != nullptr && forced->by_content()
                     ? run(*forced, input, 0, context)
                     : detect_and_read(input, forced, context);
  complete_soma(m, context.average_z, *context.warnings);
  return m;
}

}  // namespace arborix
