// A model, report or picture file being written. A regular file is written under a temporary
// name in its own directory and takes its name only when complete: a failed run leaves neither
// a partial file nor a changed old one. Standard output and special files (devices, pipes) are
// written directly.
#pragma once

#include <string>
#include <string_view>

namespace arborix {

class OutputFile {
 public:
  // "-" is not special here: the caller picks standard output with `to_stdout()`.
  static OutputFile to_stdout();
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes the temporary file of a file that was never committed

  // Opens `name` for writing. False with the system's error number in `error_number()` when
  // neither the temporary nor the file itself can be created.
  bool open(const std::string& name);

  // Writes are buffered; the first failure is kept and later writes are dropped.
  void write(std::string_view text);

  // Writes what is buffered, closes, and renames the temporary file into place. False when
  // any write, the close or the rename failed; the temporary file is then removed.
  bool commit();

  const std::string& name() const { return name_; }
  int error_number() const { return error_number_; }
  bool failed() const { return error_number_ != 0; }
  // An old regular file is being written over directly, as no temporary file could be made
  // beside it: a failed write leaves it cut short.
  bool in_place() const { return in_place_; }

 private:
  void flush();
  void write_through(std::string_view text);
  void discard();

  std::string name_;       // as the user gave it
  std::string target_;     // the file the temporary file becomes (a symbolic link resolved)
  std::string temporary_;  // empty when written directly
  std::string buffer_;
  int fd_ = -1;
  bool owns_fd_{};
  int error_number_{};
  bool in_place_{};
};

}  // namespace arborix
