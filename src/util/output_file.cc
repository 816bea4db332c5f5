#include "util/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "util/interrupt_cleanup.h"

namespace arborix {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The regular file that writing `name` replaces: a symbolic link is followed, so that the
// link stays and its target gets the new contents. False when `name` exists but is no
// regular file (a device, a pipe, a directory) or one that may not be written.
bool replaceable(const std::string& name, std::string& target, mode_t& mode) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) {
    if (errno != ENOENT) return false;
    target = name;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    return true;
  }
  if (!S_ISREG(status.st_mode)) return false;
  // A file the user may not write stays as it is, as a plain open would leave it.
  if (::access(name.c_str(), W_OK) != 0) return false;
  mode = status.st_mode & 07777;
  struct stat link {};
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) return false;
    target = resolved;
  } else {
    target = name;
  }
  return true;
}

}  // namespace

OutputFile OutputFile::to_stdout() {
  OutputFile file;
  file.name_ = "stdout";
  file.fd_ = STDOUT_FILENO;
  return file;
}

OutputFile::OutputFile(OutputFile&& other) noexcept {
  *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    name_ = std::move(other.name_);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    buffer_ = std::move(other.buffer_);
    fd_ = std::exchange(other.fd_, -1);
    owns_fd_ = std::exchange(other.owns_fd_, false);
    error_number_ = other.error_number_;
    in_place_ = other.in_place_;
    other.temporary_.clear();
  }
  return *this;
}

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& name) {
  name_ = name;
  mode_t mode = 0;
  if (replaceable(name, target_, mode)) {
    std::string pattern = directory_of(target_) + "/." + base_of(target_) + ".XXXXXX";
    const InterruptsHeld held;
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      remove_on_interrupt(pattern.c_str());
      ::fchmod(fd, mode);
      fd_ = fd;
      owns_fd_ = true;
      temporary_ = std::move(pattern);
      return true;
    }
  }
  // No temporary file can be made beside it (a device, a pipe, a directory that forbids new
  // names): the file itself is written in place, and an old regular file is lost once it is
  // truncated.
  struct stat before {};
  in_place_ = ::stat(name.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) {
    error_number_ = errno;
    return false;
  }
  owns_fd_ = true;
  return true;
}

void OutputFile::write(std::string_view text) {
  if (failed()) return;
  // The writers hand over large pieces already: those go out without a copy.
  if (text.size() >= kBufferSize) {
    flush();
    write_through(text);
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= kBufferSize) flush();
}

void OutputFile::flush() {
  write_through(buffer_);
  buffer_.clear();
}

void OutputFile::write_through(std::string_view rest) {
  while (!rest.empty() && !failed()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno != EINTR) error_number_ = errno;
      continue;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  flush();
  if (owns_fd_) {
    if (::close(fd_) != 0 && !failed()) error_number_ = errno;
    owns_fd_ = false;
  }
  fd_ = -1;
  if (!failed() && !temporary_.empty()) {
    const InterruptsHeld held;
    if (::rename(temporary_.c_str(), target_.c_str()) == 0) {
      forget_removal(temporary_.c_str());
      temporary_.clear();
    } else {
      error_number_ = errno;
    }
  }
  discard();
  return !failed();
}

void OutputFile::discard() {
  if (owns_fd_) ::close(fd_);
  owns_fd_ = false;
  fd_ = -1;
  if (!temporary_.empty()) {
    const InterruptsHeld held;
    ::unlink(temporary_.c_str());
    forget_removal(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace arborix
