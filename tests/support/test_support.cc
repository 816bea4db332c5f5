/*
 * Runs the readers and the translation on input made by the tests and hands back the results as
 * plain values. Text or a stream becomes a LineReader, read() turns that into a Loaded while
 * standard error is captured, and convert() passes the morphology on to translate(). Rejections
 * arrive as RunError and are turned into a status and a message, so tests can compare them. The
 * remaining functions look up points, build sections by hand and find files.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "readers/read_morphology.h"
#include "translate/translate.h"
#include "util/diagnostics.h"
#include "util/line_reader.h"

namespace arborix::testing {

namespace {

// The read callback of the stream from open_failing_stream. With a 5000-byte text and a 4096-byte
// buffer the calls give 4096 bytes, then 904, which sets `given`, and then -1 with EIO.
ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  auto& source = *static_cast<FailingSource*>(cookie);
  if (source.given) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, source.text.size());
  std::memcpy(buffer, source.text.data(), n);
  source.text.remove_prefix(n);  // a long text takes several reads
  source.given = source.text.empty();
  return static_cast<ssize_t>(n);
}

// Redirects the file descriptor under the stream, not just the FILE, so output that bypasses stdio
// is caught too. The descriptor is put back after fn returns.
std::string capture(std::FILE* stream, const std::function<void()>& fn) {
  // Text still buffered from before must go to the old target, or it would turn up in the capture.
  std::fflush(stream);
  std::FILE* sink = std::tmpfile();
  const int saved = dup(fileno(stream));
  dup2(fileno(sink), fileno(stream));
  fn();
  // Pushes fn's buffered output into the sink while the descriptor still points there.
  std::fflush(stream);
  dup2(saved, fileno(stream));
  close(saved);
  // The duplicated descriptor shares the sink's file position, which now stands at the end of the
  // output.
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
  // Closing flushes the stream and brings data and size up to date; only then may they be read.
  // The buffer belongs to the caller and is released with free.
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

namespace {

Loaded read(LineReader& input, std::string_view name, const Options& options) {
  Loaded loaded;
  loaded.errors = capture_stderr([&] {
    PrintedWarnings warnings(stderr);
    PrintedProgress progress(stderr);
    const ReadContext context{name, options.average_z, options.quiet ? nullptr : &progress,
                              &warnings, options.input_syntax};
    // The RunError is caught inside the captured function, so its message follows the warnings and
    // progress lines in the same text. The morphology then stays as default-made.
    try {
      loaded.morphology = read_morphology(input, context);
    } catch (const RunError& error) {
      loaded.status = error.status;
      std::fwrite(error.message.data(), 1, error.message.size(), stderr);
    }
  });
  return loaded;
}

}  // namespace

Loaded load(std::string_view text, std::string_view name, const Options& options) {
  LineReader input(text);
  return read(input, name, options);
}

int load(Morphology& m, std::string_view text, std::string* errors, std::string_view name) {
  Loaded loaded = load(text, name);
  // Replaces `m` after a rejection too, so nothing of its earlier content remains.
  m = std::move(loaded.morphology);
  if (errors != nullptr) *errors = loaded.errors;
  return loaded.status;
}

Loaded load_stream(std::FILE* stream, std::string_view name, const Options& options) {
  LineReader input(stream);
  return read(input, name, options);
}

std::FILE* open_failing_stream(FailingSource& source) {
  // Only reading has a callback. The stream keeps a pointer to `source`, which must outlive it;
  // closing leaves `source` alone.
  return fopencookie(&source, "r", {read_then_fail, nullptr, nullptr, nullptr});
}

Loaded load_then_fail(std::string_view text, std::string_view name) {
  FailingSource source{text};
  std::FILE* stream = open_failing_stream(source);
  if (stream == nullptr) return {};
  LineReader input(stream);
  Loaded loaded = read(input, name, Options{});
  std::fclose(stream);
  return loaded;
}

Converted convert(std::string_view text, const Options& options, std::string_view name) {
  Converted c;
  c.loaded = load(text, name, options);
  // A failed reading is reported with its messages, but the translation still runs. The warnings
  // collected below are the translation's own; those of the reading are in loaded.errors.
  EXPECT_EQ(c.loaded.status, 0) << c.loaded.errors;
  CollectedWarnings warnings;
  c.model = translate(c.loaded.morphology, options, std::string(kEpochStamp), warnings);
  c.warnings = warnings.text();
  return c;
}

// Other exception types pass through to the caller.
Failure failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const RunError& error) {
    return {error.status, error.message};
  }
  return {};
}

void expect_rejected(std::initializer_list<Rejection> cases) {
  for (const Rejection& c : cases) {
    // Names the case in each failure reported below. An input that reads without error gives
    // status 0 and so fails the status check.
    SCOPED_TRACE(c.name);
    CollectedWarnings warnings;
    LineReader input(c.input);
    const ReadContext context{"cell", false, nullptr, &warnings, {}};
    const Failure failure = failure_of([&] { read_morphology(input, context); });
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.message, c.message);
  }
}

const TreePoint& point_numbered(const Morphology& m, int number) {
  for (const TreePoint& p : m.tree_store) {
    if (p.point_number == number) return p;
  }
  ADD_FAILURE() << "no point " << number;
  // The failure is already recorded; the first point merely gives the reference something to name,
  // so the store must not be empty.
  return m.tree_store[0];
}

std::vector<XyzdPoint> xyzd_points(const Section& section) {
  std::vector<XyzdPoint> points;
  for_each_xyzd(section, [&](const XyzdPoint& p) { points.push_back(p); });
  return points;
}

// Pointers to earlier points are kept while the store grows, so it must not move its elements. For
// points A, B, C the section gets first = B, last = C and n_points = 3, with A reachable as B's
// parent. A single point leaves first unset. The section should come in with first null, since a
// set one is kept.
void set_points(Section& section, TreeStore& store, const std::vector<XyzdPoint>& points) {
  TreePoint* previous = nullptr;
  for (const XyzdPoint& given : points) {
    TreePoint& p = store.emplace_back();
    p.x = given.x;
    p.y = given.y;
    p.z = given.z;
    p.diam = given.diam;
    p.spine = given.spine != 0;
    p.parent = previous;
    if (previous != nullptr) previous->child = &p;
    if (previous != nullptr && section.first == nullptr) section.first = &p;
    previous = &p;
  }
  section.last = previous;
  section.n_points = points.size();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path corpus_folder(std::string_view kind) {
  if (const char* root = std::getenv("ARBORIX_CORPUS_ROOT")) {
    const std::filesystem::path given = std::filesystem::path(root) / kind;
    // When the variable is set, its folder is the only one tried.
    return std::filesystem::is_directory(given) ? given : std::filesystem::path();
  }
  // A worktree may lie one folder further down than a clone.
  const std::filesystem::path source(ARBORIX_SOURCE_DIR);
  // For a source folder /w/repo this tries /w/shared/corpus first and then /shared/corpus.
  for (const std::filesystem::path& above :
       {source.parent_path(), source.parent_path().parent_path()}) {
    const std::filesystem::path candidate = above / "shared" / "corpus" / kind;
    if (std::filesystem::is_directory(candidate)) return candidate;
  }
  return {};
}

bool corpus_required() {
  return std::getenv("CI") != nullptr;
}

}  // namespace arborix::testing
