// Output files filled by the stdio writers: each is written whole into an OutputFile, and a
// file that cannot be created or written ends with one message and status 16.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/diagnostics.h"

namespace arborix {

// "arborix: <name>: <the system's reason>\n", status 16; for a file written in place (see
// OutputFile::in_place) the line says that its old contents are lost.
RunError write_failure(const std::string& name, int error_number, bool in_place = false);

// "<name>: <the system's reason>\n", status 1: the model file that cannot be created at all,
// reported in the words of an input that cannot be opened.
RunError open_failure(const std::string& name, int error_number, bool in_place = false);

using FailureReport = RunError (*)(const std::string& name, int error_number, bool in_place);

// Creates `name` (standard output when `to_stdout`), hands `write` a stream into it and
// commits the file once `write` returns. When the file cannot be created or written, nothing
// of it is left (an old file stays as it was) and the write_failure is thrown, also in place
// of an error that `write` throws because its stream failed. Any other RunError of `write`
// passes on, the file abandoned the same way. A file that cannot be created is reported by
// `on_open_failure`.
void write_file(const std::string& name, bool to_stdout,
                const std::function<void(std::FILE*)>& write,
                FailureReport on_open_failure = write_failure);

// What `write` writes into a stream, as text in memory.
std::string written_text(const std::function<void(std::FILE*)>& write);

// How many bytes `write` writes into a stream, which keeps none of them.
std::uint64_t written_size(const std::function<void(std::FILE*)>& write);

// The names of the files a run has written whole, in order, for its report.
using WrittenFiles = std::vector<std::string>;

// Writes `text` whole as the file `name`, as write_file does, and adds the name to `written`
// (when given) once the file is complete.
void write_text_file(const std::string& name, std::string_view text,
                     WrittenFiles* written = nullptr);

// Where the diagram and dendrogram files of a run go: `folder` (the working directory when
// empty), and the record of what was written.
struct FigureFiles {
  std::string folder;
  WrittenFiles* written{};

  // `name` inside the folder.
  std::string path(std::string_view name) const;
};

}  // namespace arborix
