#include "support/test_support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "morph/read_neuron.h"
#include "util/line_reader.h"

namespace arborix::testing {

namespace {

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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace arborix::testing
