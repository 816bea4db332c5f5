/*
 * Lets writers that print to a stdio stream fill an OutputFile, a string or a byte counter,
 * through fopencookie streams whose callbacks receive the flushed buffers. Because stdio holds
 * bytes back, each of these functions closes its stream before it commits the file or returns the
 * result. A file counts as written once its commit succeeds; file failures leave as a RunError
 * built by one of the two message functions.
 */
#include "util/write_file.h"

#include <memory>
#include <new>
#include <string_view>

#include "util/output_file.h"

namespace arborix {
namespace {

// A short count tells the stream that the write failed: its error indicator is set, and the
// writers that check it stop early.
ssize_t write_into(void* cookie, const char* data, std::size_t size) {
  OutputFile& file = *static_cast<OutputFile*>(cookie);
  file.write(std::string_view(data, size));
  // glibc takes 0 from a cookie's write function as an error; a negative value is not allowed
  // there.
  return file.failed() ? 0 : static_cast<ssize_t>(size);
}

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

}  // namespace

RunError write_failure(const std::string& name, int error_number, bool in_place) {
  std::string line = "arborix: " + system_error_line(name, error_number);
  // Goes in before the closing newline, so the message stays on one line.
  if (in_place) line.insert(line.size() - 1, " (written in place: its old contents are lost)");
  return {16, std::move(line)};
}

RunError open_failure(const std::string& name, int error_number, bool) {
  return {1, system_error_line(name, error_number)};
}

void write_file(const std::string& name, bool to_stdout,
                const std::function<void(std::FILE*)>& write, FailureReport on_open_failure) {
  OutputFile file = to_stdout ? OutputFile::to_stdout() : OutputFile();
  if (!to_stdout && !file.open(name)) throw on_open_failure(name, file.error_number(), false);
  // The stream keeps a pointer to `file` and, being declared after it, is destroyed first when an
  // exception unwinds.
  Stream stream(fopencookie(&file, "w", {nullptr, write_into, nullptr, nullptr}));
  if (stream == nullptr) throw std::bad_alloc();  // the stream's only way to fail
  try {
    write(stream.get());
  } catch (const RunError&) {
    // Closing flushes the rest, which may be what makes the file fail, so failed() is asked
    // afterwards. A writer's own status 1 then gives way to status 16 with the system's reason.
    stream.reset();
    if (file.failed()) throw write_failure(name, file.error_number(), file.in_place());
    throw;
  }
  stream.reset();  // hands the stream's buffer to the file
  if (!file.commit()) throw write_failure(name, file.error_number(), file.in_place());
}

std::string written_text(const std::function<void(std::FILE*)>& write) {
  std::string text;
  const auto append = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    static_cast<std::string*>(cookie)->append(data, size);
    return static_cast<ssize_t>(size);
  };
  Stream stream(fopencookie(&text, "w", {nullptr, append, nullptr, nullptr}));
  if (stream == nullptr) throw std::bad_alloc();
  write(stream.get());
  stream.reset();
  return text;
}

std::uint64_t written_size(const std::function<void(std::FILE*)>& write) {
  std::uint64_t size = 0;
  const auto count = [](void* cookie, const char*, std::size_t n) -> ssize_t {
    *static_cast<std::uint64_t*>(cookie) += n;
    return static_cast<ssize_t>(n);
  };
  Stream stream(fopencookie(&size, "w", {nullptr, count, nullptr, nullptr}));
  if (stream == nullptr) throw std::bad_alloc();
  write(stream.get());
  stream.reset();
  return size;
}

void write_text_file(const std::string& name, std::string_view text, WrittenFiles* written) {
  OutputFile file;
  if (!file.open(name)) throw write_failure(name, file.error_number());
  file.write(text);
  if (!file.commit()) throw write_failure(name, file.error_number(), file.in_place());
  if (written != nullptr) written->push_back(name);
}

std::string FigureFiles::path(std::string_view name) const {
  // An empty folder must not gain a slash, which would turn `a.fig` into `/a.fig` at the root.
  if (folder.empty()) return std::string(name);
  std::string joined = folder;
  if (!joined.ends_with('/')) joined += '/';
  joined += name;
  return joined;
}

}  // namespace arborix
