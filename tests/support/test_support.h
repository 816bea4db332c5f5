// Helpers shared by the unit tests: in-memory input, whole conversions, captured output and
// standard error, and the table of inputs that must be rejected.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/options.h"

namespace arborix::testing {

// A morphology read from text, and what the reading printed on standard error (progress
// lines, warnings and, when it was rejected, the message), in the order printed.
struct Loaded {
  Morphology morphology;
  int status{};  // 0, or the status of the rejection
  std::string errors;
};

// Reads `text` as a complete input file named `name` (header detection, reader, soma),
// with the reading options of `options` (average_z, quiet).
Loaded load(std::string_view text, std::string_view name = "cell", const Options& options = {});

// The same into `m`: returns the status, and what was printed lands in *errors when given.
int load(Morphology& m, std::string_view text, std::string* errors = nullptr,
         std::string_view name = "cell");

// Like load, from a stream (which stays open).
Loaded load_stream(std::FILE* stream, std::string_view name = "cell", const Options& options = {});

// A stream that hands out `text` (what is left of it: `given` once it is all out) and then
// fails with EIO; closed with fclose.
struct FailingSource {
  std::string_view text;
  bool given{};
};
std::FILE* open_failing_stream(FailingSource& source);

// Like load, from a stream whose next read after `text` fails with EIO.
Loaded load_then_fail(std::string_view text, std::string_view name = "cell");

// A cell read and translated, with what the translation warned about.
struct Converted {
  Loaded loaded;
  Model model;
  std::string warnings;
  const Morphology& morphology() const { return loaded.morphology; }
};
// The time stamp of SOURCE_DATE_EPOCH=0.
inline constexpr std::string_view kEpochStamp = "Thu Jan  1 00:00:00 1970\n";
Converted convert(std::string_view text, const Options& options, std::string_view name = "cell");

// The status and message of the RunError that fn throws; status 0 when it throws none.
struct Failure {
  int status{};
  std::string message;
};
Failure failure_of(const std::function<void()>& fn);

// An input that must be rejected with exactly this message and status 1.
struct Rejection {
  const char* name;  // the case, for the test's output
  std::string input;
  std::string message;
};
// Checks each case: read as a file named "cell", status 1 and exactly the message.
void expect_rejected(std::initializer_list<Rejection> cases);

// Runs fn with standard error captured and returns what it wrote.
std::string capture_stderr(const std::function<void()>& fn);

// Runs fn with standard output captured and returns what it wrote.
std::string capture_stdout(const std::function<void()>& fn);

// Runs fn with a memory stream and returns everything written to it.
std::string capture_stream(const std::function<void(std::FILE*)>& fn);

// The file's whole content; empty when it cannot be read.
std::string read_file(const std::string& path);

// The folder of the shared corpus's `kind` ("swc" or "asc") cells, beside the repository
// (or under ARBORIX_CORPUS_ROOT); empty when it is not there.
std::filesystem::path corpus_folder(std::string_view kind);

// Whether a missing corpus fails the tests that read it: in CI (CI set), where the corpus
// always lies beside the clone. Elsewhere those tests are skipped.
bool corpus_required();

// Ends a test that reads the corpus when `folder` (of corpus_folder) is empty.
#define ARBORIX_REQUIRE_CORPUS(folder)                                                        \
  do {                                                                                        \
    if ((folder).empty()) {                                                                   \
      if (::arborix::testing::corpus_required()) FAIL() << "no corpus beside the repository"; \
      GTEST_SKIP() << "no corpus beside the repository (ARBORIX_CORPUS_ROOT)";                \
    }                                                                                         \
  } while (false)

// The point with this number, searched along the tree store (the first one made).
const TreePoint& point_numbered(const Morphology& m, int number);

// The points of a section as its data block lists them.
std::vector<XyzdPoint> xyzd_points(const Section& section);

// A hand-made section's points, kept as a chain in `store`: the first is the start location.
void set_points(Section& section, TreeStore& store, const std::vector<XyzdPoint>& points);

}  // namespace arborix::testing
