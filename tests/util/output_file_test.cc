/*
 * Exercises OutputFile against real files: open a name, write, then commit, with the target
 * changing only at the commit. Names are relative and other_names() lists the current directory,
 * so the tests rely on ScratchDirectory to supply an empty one. Failures are provoked through the
 * system itself, with a full device, a read-only mode and a missing directory, and are read back
 * from error_number() as errno values.
 */
#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/scratch_directory.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string here, the same as an empty file.
std::string contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void make_file(const std::string& name, const std::string& text) {
  // The unnamed stream ends with this statement, so the text is flushed and the file closed before
  // the caller goes on.
  std::ofstream(name, std::ios::binary) << text;
}

// Names in the current directory other than `keep`: a left-over temporary file shows here.
std::vector<std::string> other_names(const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != keep) names.push_back(name);
  }
  return names;
}

TEST(OutputFileTest, NewFileAppearsOnlyWhenCommitted) {
  testing::ScratchDirectory scratch;
  OutputFile file;
  ASSERT_TRUE(file.open("cell.hoc"));
  file.write("create soma\n");
  EXPECT_FALSE(fs::exists("cell.hoc"));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(contents("cell.hoc"), "create soma\n");
  EXPECT_TRUE(other_names("cell.hoc").empty());
}

TEST(OutputFileTest, LargeOutputIsWrittenWhole) {
  testing::ScratchDirectory scratch;
  const std::string line(1000, 'x');
  OutputFile file;
  ASSERT_TRUE(file.open("big"));
  // 500 writes of 1000 characters make the 500,000 bytes checked below.
  for (int i = 0; i < 500; ++i) file.write(line);
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(fs::file_size("big"), 500'000u);
}

TEST(OutputFileTest, AbandonedFileLeavesTheOldOneAndNoTemporary) {
  testing::ScratchDirectory scratch;
  make_file("cell.hoc", "old\n");
  {
    // The inner block destroys the object without a commit, which is the case under test.
    OutputFile file;
    ASSERT_TRUE(file.open("cell.hoc"));
    file.write("new, but never finished\n");
  }
  EXPECT_EQ(contents("cell.hoc"), "old\n");
  EXPECT_TRUE(other_names("cell.hoc").empty());
}

TEST(OutputFileTest, ReplacingKeepsTheModeAndFollowsASymbolicLink) {
  testing::ScratchDirectory scratch;
  make_file("real.hoc", "old\n");
  fs::permissions("real.hoc", fs::perms(0640));
  fs::create_symlink("real.hoc", "link.hoc");
  OutputFile file;
  ASSERT_TRUE(file.open("link.hoc"));
  file.write("new\n");
  ASSERT_TRUE(file.commit());
  // Renaming a new file onto the link's own name would have turned the link into a regular file.
  EXPECT_TRUE(fs::is_symlink("link.hoc"));
  EXPECT_EQ(contents("real.hoc"), "new\n");
  struct stat status {};
  ASSERT_EQ(::stat("real.hoc", &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(OutputFileTest, FullDeviceFailsWithTheSystemsReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OutputFile file;
  // Opening the device works; only writing to it fails, so the error is expected no later than
  // commit().
  ASSERT_TRUE(file.open("/dev/full"));
  file.write("create soma\n");
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(file.error_number(), ENOSPC);
}

TEST(OutputFileTest, AWriteProtectedFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  testing::ScratchDirectory scratch;
  make_file("cell.hoc", "kept\n");
  fs::permissions("cell.hoc", fs::perms(0444));
  OutputFile file;
  // Renaming over a file needs write permission on its directory, not on the file, so open() has
  // to notice the 0444 mode itself.
  EXPECT_FALSE(file.open("cell.hoc"));
  EXPECT_EQ(file.error_number(), EACCES);
  EXPECT_EQ(contents("cell.hoc"), "kept\n");
}

TEST(OutputFileTest, MissingDirectoryFailsToOpen) {
  testing::ScratchDirectory scratch;
  OutputFile file;
  EXPECT_FALSE(file.open("no/such/dir/cell.hoc"));
  EXPECT_EQ(file.error_number(), ENOENT);
}

}  // namespace
}  // namespace arborix
