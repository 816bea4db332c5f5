#include "support/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "morph/read_neuron.h"
#include "util/line_reader.h"

namespace arborix::testing {

namespace {

// A stream that hands out its text and then fails.
struct FailingSource {
  std::string_view text;
  bool given = false;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto& source = *static_cast<FailingSource*>(cookie);
  if (source.given) {
    errno = EIO;
    return -1;
  }
  source.given = true;
  const std::size_t n = std::min(size, source.text.size());
  std::memcpy(buffer, source.text.data(), n);
  return static_cast<ssize_t>(n);
}

std::string capture(std::FILE* stream, const std::function<void()>& fn) {
  std::fflush(stream);
  std::FILE* sink = std::tmpfile();
  const int saved = dup(fileno(stream));
  dup2(fileno(sink), fileno(stream));
  fn();
  std::fflush(stream);
  dup2(saved, fileno(stream));
  close(saved);
  std::rewind(sink);
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, got);
  std::fclose(sink);
  return text;
}

}  // namespace

std::string capture_stderr(const std::function<void()>& fn) {
  return capture(stderr, fn);
}

std::string capture_stdout(const std::function<void()>& fn) {
  return capture(stdout, fn);
}

std::string capture_stream(const std::function<void(std::FILE*)>& fn) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  fn(stream);
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

int load(Neuron& neuron, std::string_view text, std::string* errors, std::string_view name) {
  neuron.input_name = name;
  LineReader input(text);
  int status = 0;
  const std::string printed = capture_stderr([&] { status = read_neuron(input, neuron); });
  if (errors != nullptr) *errors = printed;
  return status;
}

int load_then_fail(Neuron& neuron, std::string_view text, std::string* errors,
                   std::string_view name) {
  FailingSource source{text};
  std::FILE* stream = fopencookie(&source, "r", {read_then_fail, nullptr, nullptr, nullptr});
  if (stream == nullptr) return -1;
  neuron.input_name = name;
  LineReader input(stream);
  int status = 0;
  const std::string printed = capture_stderr([&] { status = read_neuron(input, neuron); });
  std::fclose(stream);
  if (errors != nullptr) *errors = printed;
  return status;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace arborix::testing
