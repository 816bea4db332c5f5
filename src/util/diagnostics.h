// How stages report: a failure that ends the run, and warnings that go to one sink.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace arborix {

// Ends the run: the driver prints `message` (whole lines, each ending "\n"; empty when it
// was printed already) to standard error and exits with `status` (1 bad input or command
// line, 16 a failed write).
struct RunError {
  int status = 1;
  std::string message;
};

// Each failure of a stage that goes on after one, in order, for the driver to print.
using Failures = std::vector<RunError>;

// The exit status of two failures together: a failed write (16) outranks bad input (1),
// which outranks success, whatever the order they came in.
constexpr int combine_status(int a, int b) {
  return a > b ? a : b;
}

// The text with every control byte shown as "\xNN" (uppercase hex): bytes below 0x20 but
// the tab and the line end, 0x7F, and the C1 controls 0x80-0x9F, whether they stand alone
// (a Latin-1 input) or are UTF-8's encodings of U+0080-U+009F (each of their two bytes then
// shown). Any other UTF-8 character stays as it is, so that names in any script still read.
std::string printable(std::string_view text);

// A field of an input as a message shows it: its first 40 bytes, then "..." after a longer
// one.
std::string shown_field(std::string_view text);

// Writes a message (whole lines) as printable shows it: nothing of an input's bytes can
// drive the terminal.
void print_message(std::FILE* out, std::string_view message);

// printf into a new string: how stages word the message of a RunError.
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<input>: <what> in line <n>\n", status 1: the form of the messages about an input line.
RunError input_line_error(std::string_view input_name, std::string_view what, int line);

// Throws the input_line_error.
[[noreturn]] void fail(std::string_view input_name, std::string_view what, int line);

// "<name>: <the system's reason>\n": a file that could not be opened, read or written.
std::string system_error_line(std::string_view name, int error_number);

// "<reader>: error reading <input> at line <n>\n", then `then` (whole lines), status 1.
RunError read_error(std::string_view reader, std::string_view input_name, int line,
                    std::string_view then);

// "arborix: WARNING: <file>: <what>\n": a warning about a file.
std::string warning_line(std::string_view file, std::string_view what);

// "arborix: WARNING: <file>: ", how a warning about the file begins.
std::string warning_prefix(std::string_view file);

// "arborix: WARNING: <what>\n": a warning that names no file.
std::string warning_line(std::string_view what);

enum class WarningKind {
  input,    // about the input file: --strict makes it an error
  program,  // about the conversion itself (e.g. a neurite not written)
};

// Receives each warning as one or more whole lines ending "\n", exactly as printed.
class WarningSink {
 public:
  virtual ~WarningSink() = default;
  virtual void warn(WarningKind kind, std::string_view lines) = 0;
};

// Prints each warning on a stream the moment it comes (the driver's: standard error). When
// strict (--strict), an input warning then ends the run: a RunError with status 1 follows it,
// before any output file is created.
class PrintedWarnings final : public WarningSink {
 public:
  explicit PrintedWarnings(std::FILE* out, bool strict = false) : out_(out), strict_(strict) {}
  void warn(WarningKind kind, std::string_view lines) override;

 private:
  std::FILE* out_;
  bool strict_;
};

// Receives the progress lines of a long stage ("read 100 lines\r"), which are only for
// someone watching a terminal: a stage given no sink prints none.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void progress(std::string_view line) = 0;
};

// Prints each progress line on a stream the moment it comes (the driver's: standard error).
class PrintedProgress final : public ProgressSink {
 public:
  explicit PrintedProgress(std::FILE* out) : out_(out) {}
  void progress(std::string_view line) override { std::fwrite(line.data(), 1, line.size(), out_); }

 private:
  std::FILE* out_;
};

// Keeps the warnings, for tests and for callers that print them later.
class CollectedWarnings final : public WarningSink {
 public:
  void warn(WarningKind kind, std::string_view lines) override {
    entries.push_back({kind, std::string(lines)});
  }
  std::string text() const {
    std::string all;
    for (const auto& e : entries) all += e.lines;
    return all;
  }

  struct Entry {
    WarningKind kind;
    std::string lines;
  };
  std::vector<Entry> entries;
};

}  // namespace arborix
