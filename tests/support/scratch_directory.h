// A fresh directory that is the current one while the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace arborix::testing {

// Relative paths used while an object lives resolve inside the temporary directory, and files left
// there go with it.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "arborix-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern is a mutable string.
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    // Step out first, so the directory being removed is not the current one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace arborix::testing
