#include "util/write_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so the result is compared only with one-element lists.
std::vector<std::string> names_here() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void print_lines(std::FILE* out, int lines) {
  // Results of fprintf() are ignored; a failed write shows only in the stream's error flag.
  for (int i = 0; i < lines; ++i) std::fprintf(out, "line %d of the model\n", i);
}

TEST(WriteFile, WritesTheWholeFile) {
  testing::ScratchDirectory dir;
  write_file("model.hoc", false, [](std::FILE* out) { print_lines(out, 100000); });
  const std::string text = testing::read_file("model.hoc");
  // The digits are 10 + 180 + 2700 + 36000 + 450000 = 488890, added to 1900000 fixed characters.
  EXPECT_EQ(text.size(), 2388890u);  // 100000 lines of 19 characters and their digits
  EXPECT_TRUE(text.ends_with("line 99999 of the model\n"));
  EXPECT_EQ(names_here(), std::vector<std::string>{"model.hoc"});
}

TEST(WriteFile, FailuresNameTheFileAndTheSystemsReasonWithStatus16) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  testing::ScratchDirectory dir;
  struct Case {
    const char* name;
    const char* message;
  };
  // The first name opens but cannot be written, the second cannot be opened at all; both end in
  // status 16. Ten lines are only 200 bytes, so a buffered stream may meet the full device no
  // earlier than its flush.
  for (const Case& c :
       {Case{"/dev/full", "arborix: /dev/full: No space left on device\n"},
        Case{"nowhere/model.hoc", "arborix: nowhere/model.hoc: No such file or directory\n"}}) {
    const testing::Failure failure = testing::failure_of(
        [&] { write_file(c.name, false, [](std::FILE* out) { print_lines(out, 10); }); });
    EXPECT_EQ(failure.status, 16) << c.name;
    EXPECT_EQ(failure.message, c.message);
  }
  EXPECT_TRUE(fs::is_empty("."));
}

// The model file keeps the rule of a failed open: the system's report and status 1.
TEST(WriteFile, AModelFileThatCannotBeCreatedIsAFailedOpen) {
  testing::ScratchDirectory dir;
  const testing::Failure failure = testing::failure_of([] {
    // With open_failure as the last argument the message loses its "arborix: " prefix and the
    // status is 1, not 16.
    write_file(
        "nowhere/model.hoc", false, [](std::FILE*) {}, open_failure);
  });
  EXPECT_EQ(failure.status, 1);
  EXPECT_EQ(failure.message, "nowhere/model.hoc: No such file or directory\n");
}

// A writer that stops when its stream fails: the file's own reason is what is reported.
TEST(WriteFile, AWritersOwnErrorAfterAFailedWriteGivesWayToTheFilesReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const testing::Failure failure = testing::failure_of([] {
    write_file("/dev/full", false, [](std::FILE* out) {
      // Over two megabytes outgrow a usual stream buffer, so the error flag is already set when
      // the callback looks at it.
      print_lines(out, 100000);
      if (std::ferror(out)) throw RunError{1, "error writing the model\n"};
    });
  });
  EXPECT_EQ(failure.status, 16);
  EXPECT_EQ(failure.message, "arborix: /dev/full: No space left on device\n");
}

// Any other failure passes on, and nothing of the file is left: an old one stays as it was.
TEST(WriteFile, AFailedWriterLeavesTheOldFile) {
  testing::ScratchDirectory dir;
  std::ofstream("model.hoc") << "old model\n";
  const testing::Failure failure = testing::failure_of([] {
    write_file("model.hoc", false, [](std::FILE* out) {
      // This much output gets past a usual buffer before the throw, so the old file must survive
      // data already written out.
      print_lines(out, 100000);
      throw RunError{1, "model.hoc: index mismatch error\n"};
    });
  });
  EXPECT_EQ(failure.status, 1);
  EXPECT_EQ(failure.message, "model.hoc: index mismatch error\n");
  EXPECT_EQ(testing::read_file("model.hoc"), "old model\n");
  EXPECT_EQ(names_here(), std::vector<std::string>{"model.hoc"});
}

// No temporary name fits beside a file whose name is nearly as long as a name may be, so the
// file is written in place; a write that then fails says what that cost.
TEST(WriteFile, AFailedWriteInPlaceSaysTheOldContentsAreLost) {
  testing::ScratchDirectory dir;
  const std::string name(250, 'm');
  std::ofstream(name) << "old model\n";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const testing::Failure failure = testing::failure_of(
      [&] { write_file(name, false, [](std::FILE* out) { print_lines(out, 1000); }); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(failure.status, 16);
  EXPECT_EQ(
      failure.message,
      "arborix: " + name + ": File too large (written in place: its old contents are lost)\n");
  EXPECT_EQ(fs::file_size(name), 4096u);
  EXPECT_EQ(names_here(), std::vector<std::string>{name});
  // Written whole, such a file is complete.
  write_file(name, false, [](std::FILE* out) { print_lines(out, 2); });
  EXPECT_EQ(testing::read_file(name), "line 0 of the model\nline 1 of the model\n");
}

TEST(WriteFile, StandardOutputIsWrittenDirectly) {
  testing::ScratchDirectory dir;
  const std::string out = testing::capture_stdout(
      [] { write_file("stdout", true, [](std::FILE* out) { print_lines(out, 2); }); });
  EXPECT_EQ(out, "line 0 of the model\nline 1 of the model\n");
  // With the flag true, "stdout" is not used as a file name, so no file appears.
  EXPECT_TRUE(fs::is_empty("."));
}

}  // namespace
}  // namespace arborix
