#include "util/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/alloc.h"

namespace arborix {
namespace {

// Large enough that a read costs little beside the copy, small enough to stay in the cache
// while its lines are parsed.
constexpr std::size_t kChunk = 1 << 16;

std::string_view without_cr(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

// The line that ends at the newline found in `pending`, which then starts after it.
[[gnu::always_inline]] inline std::string_view take_line(std::string_view& pending,
                                                         const void* newline) {
  const auto end = static_cast<std::size_t>(static_cast<const char*>(newline) - pending.data());
  const std::string_view line = without_cr(pending.substr(0, end));
  pending.remove_prefix(end + 1);
  return line;
}

// The size of a regular file behind `stream`, else 0.
std::size_t size_of(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::size_t>(status.st_size);
}

}  // namespace

LineReader::LineReader(std::FILE* stream) : stream_(stream), start_(std::ftell(stream)) {}

LineReader::LineReader(std::string_view text) : text_(text), pending_(text), at_end_(true) {}

LineReader::LineReader(std::string&& text) : buffer_(std::move(text)), at_end_(true) {
  text_ = pending_ = buffer_;
}

bool LineReader::read(std::string_view& line) {
  if (!pending_.empty()) {
    if (const void* found = std::memchr(pending_.data(), '\n', pending_.size())) {
      line = as_read(take_line(pending_, found));
      return true;
    }
  }
  return read_across_refills(line);
}

std::string_view LineReader::as_read(std::string_view line) const {
  return as_joined_copy_ ? without_cr(line) : line;
}

void LineReader::join_lines(std::string& text) const {
  end_lines_plainly(text);
  if (as_joined_copy_) end_lines_plainly(text);
}

// The rest of a line that the buffer holds only the start of, or the last line.
[[gnu::noinline]] bool LineReader::read_across_refills(std::string_view& line) {
  std::size_t searched = pending_.size();
  while (!at_end_ && refill()) {
    const void* found = std::memchr(pending_.data() + searched, '\n', pending_.size() - searched);
    if (found != nullptr) {
      line = as_read(take_line(pending_, found));
      return true;
    }
    searched = pending_.size();
  }
  if (pending_.empty()) {
    if (stream_ == nullptr && !buffer_.empty()) {  // an owned text, all read
      std::string().swap(buffer_);
      text_ = {};
      released_ = true;
    }
    return false;
  }
  line = as_read(pending_);
  pending_ = {};
  return true;
}

bool LineReader::can_read_again() const {
  if (stream_ == nullptr) return !released_;
  struct stat status {};
  return start_ >= 0 && fstat(fileno(stream_), &status) == 0 && S_ISREG(status.st_mode);
}

bool LineReader::read_again(bool as_joined_copy) {
  if (!can_read_again()) return false;
  if (stream_ == nullptr) {
    pending_ = text_;
  } else {
    if (std::fseek(stream_, start_, SEEK_SET) != 0) return false;
    std::clearerr(stream_);
    filled_ = 0;
    pending_ = {};
    at_end_ = false;
    error_ = false;
    error_number_ = 0;
  }
  keeping_ = false;
  as_joined_copy_ = as_joined_copy;
  return true;
}

void LineReader::keep_input() {
  keeping_ = true;
  if (stream_ != nullptr) expected_size_ = size_of(stream_);
}

std::string_view LineReader::kept() const {
  if (stream_ == nullptr) return text_;
  return {buffer_.data(), filled_};
}

void LineReader::stop_keeping() {
  keeping_ = false;
}

std::string LineReader::take_kept() {
  keeping_ = false;
  pending_ = {};
  if (stream_ == nullptr) return std::string(text_);
  buffer_.resize(filled_);
  filled_ = 0;
  return std::move(buffer_);
}

bool LineReader::read_rest(std::string& storage, std::string_view& text) {
  if (stream_ == nullptr) {
    if (!buffer_.empty() && pending_.size() == buffer_.size()) {
      storage = std::move(buffer_);  // an owned text, not read yet: it goes to the caller
      join_lines(storage);
      text = storage;
    } else if (has_plain_line_ends(pending_)) {
      text = pending_;
    } else {
      storage = pending_;
      join_lines(storage);
      text = storage;
    }
    pending_ = {};
    return true;
  }
  // The unread bytes go to the front, and everything after them is kept.
  const std::size_t unread = pending_.size();
  if (unread != 0) std::memmove(buffer_.data(), pending_.data(), unread);
  filled_ = unread;
  pending_ = std::string_view(buffer_.data(), unread);
  keeping_ = true;
  if (expected_size_ == 0) expected_size_ = size_of(stream_);
  while (!at_end_ && refill()) {
  }
  if (error_) return false;
  storage = take_kept();
  join_lines(storage);
  text = storage;
  return true;
}

// Room for at least half a chunk behind the first `kept` bytes: the part of a line that one
// read left unfinished then never makes the buffer grow, so reading a file touches one chunk
// of memory. Kept input that outgrows its first chunk grows to the size of the whole input at
// once when the stream knows it, so that it is read into place without copies (a header line
// that ends the keeping comes early).
void LineReader::make_room(std::size_t kept) {
  if (buffer_.size() >= kept + kChunk / 2) return;
  std::size_t size = 2 * kept + kChunk;
  if (keeping_ && kept > 0) size = std::max(size, expected_size_ + kChunk);
  const std::size_t pending_at = filled_ - pending_.size();
  if (try_allocate("reallocate", "input line", [&] { buffer_.resize(size); }) != 0) end_run(1);
  pending_ = std::string_view(buffer_.data() + pending_at, pending_.size());
}

// Reads more behind the bytes kept: the unread ones, moved to the front of the buffer, or
// all the input so far when it is being kept.
bool LineReader::refill() {
  if (!keeping_) {
    const std::size_t unread = pending_.size();
    if (unread != 0) std::memmove(buffer_.data(), pending_.data(), unread);
    filled_ = unread;
    pending_ = std::string_view(buffer_.data(), unread);
  }
  make_room(filled_);
  errno = 0;
  const std::size_t got =
      std::fread(buffer_.data() + filled_, 1, buffer_.size() - filled_, stream_);
  const int error_number = errno;
  filled_ += got;
  pending_ =
      std::string_view(buffer_.data() + filled_ - pending_.size() - got, pending_.size() + got);
  if (got == 0) {
    at_end_ = true;
    error_ = std::ferror(stream_) != 0;
    if (error_) error_number_ = error_number;
    return false;
  }
  return true;
}

void end_lines_plainly(std::string& text) {
  const bool unterminated = !text.empty() && text.back() != '\n';
  std::size_t out = text.find("\r\n");
  if (out != std::string::npos) {
    for (std::size_t in = out; in < text.size(); ++in) {
      if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
      text[out++] = text[in];
    }
    text.resize(out);
  }
  if (unterminated) text += '\n';
}

bool has_plain_line_ends(std::string_view text) {
  return text.empty() || (text.back() == '\n' && text.find("\r\n") == std::string_view::npos);
}

}  // namespace arborix
