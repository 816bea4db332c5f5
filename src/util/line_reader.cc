#include "util/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/alloc.h"

namespace arborix {
namespace {

// Large enough that a read costs little beside the copy, small enough to stay in the cache
// while its lines are parsed.
constexpr std::size_t kChunk = 1 << 16;

// Editors on one widespread system begin a UTF-8 file with it; it is no part of any line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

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

}  // namespace

LineReader::LineReader(std::FILE* stream) : stream_(stream) {}

LineReader::LineReader(std::string_view text)
    : text_(without_byte_order_mark(text)), pending_(text_), at_end_(true) {}

LineReader::LineReader(std::string&& text) : buffer_(std::move(text)), at_end_(true) {
  text_ = pending_ = without_byte_order_mark(buffer_);
}

bool LineReader::read(std::string_view& line) {
  if (!pending_.empty() && !stopped_) {
    if (const void* found = std::memchr(pending_.data(), '\n', pending_.size())) {
      return hand_out(take_line(pending_, found), line);
    }
  }
  return read_across_refills(line);
}

[[gnu::always_inline]] inline bool LineReader::hand_out(std::string_view found,
                                                        std::string_view& line) {
  line = found;
  ++lines_;
  if (stops_ != nullptr && stops_here(line)) {
    stopped_ = true;
    stopping_line_ = line;
    return false;
  }
  return true;
}

bool LineReader::stops_here(std::string_view line) const {
  const auto at = static_cast<std::size_t>(line.data() - kept().data());
  return at < stop_within_ && stops_(line);
}

// The rest of a line that the buffer holds only the start of, or the last line.
[[gnu::noinline]] bool LineReader::read_across_refills(std::string_view& line) {
  if (stopped_) return false;
  std::size_t searched = pending_.size();
  while (!at_end_ && refill()) {
    const void* found = std::memchr(pending_.data() + searched, '\n', pending_.size() - searched);
    if (found != nullptr) return hand_out(take_line(pending_, found), line);
    searched = pending_.size();
  }
  if (pending_.empty()) {
    let_go();
    return false;
  }
  const std::string_view last = pending_;
  pending_ = {};
  return hand_out(last, line);
}

// All read: the memory of an owned text or of a stream's buffer goes.
void LineReader::let_go() {
  if (stream_ == nullptr && text_.data() != buffer_.data()) return;  // a text the caller owns
  std::string().swap(buffer_);
  filled_ = 0;
  if (stream_ == nullptr) text_ = {};
}

std::string_view LineReader::kept() const {
  if (stream_ == nullptr) return text_;
  return {buffer_.data(), filled_};
}

void LineReader::replay() {
  pending_ = kept();
  lines_ = 0;
}

// Room for at least half a chunk behind the first `kept` bytes: the part of a line that one
// read left unfinished then never makes the buffer grow, so reading a file touches one chunk
// of memory.
void LineReader::make_room(std::size_t kept) {
  if (buffer_.size() >= kept + kChunk / 2) return;
  const std::size_t size = 2 * kept + kChunk;
  const std::size_t pending_at = filled_ - pending_.size();
  if (try_allocate("reallocate", "input line", [&] { buffer_.resize(size); }) != 0) end_run(1);
  pending_ = std::string_view(buffer_.data() + pending_at, pending_.size());
}

// The unread bytes go to the front of the buffer, which shrinks back to its usual size when
// it held kept input.
void LineReader::move_unread_to_front() {
  const std::size_t unread = pending_.size();
  if (unread != 0) std::memmove(buffer_.data(), pending_.data(), unread);
  filled_ = unread;
  if (buffer_.size() > 2 * (unread + kChunk)) {
    buffer_.resize(unread + kChunk);
    buffer_.shrink_to_fit();
  }
  pending_ = std::string_view(buffer_.data(), unread);
}

// Reads a chunk more behind the bytes kept: the unread ones, or all the input so far while it
// is kept (read a chunk at a time all the same, so that the lines are still in the cache when
// they are parsed).
bool LineReader::refill() {
  if (keeping_ && stops_ != nullptr && filled_ - pending_.size() >= stop_within_) {
    keeping_ = false;  // no line further on can stop the input
    stops_ = nullptr;
  }
  if (!keeping_) move_unread_to_front();
  make_room(filled_);
  errno = 0;
  std::size_t got =
      std::fread(buffer_.data() + filled_, 1, std::min(buffer_.size() - filled_, kChunk), stream_);
  const int error_number = errno;
  const bool first = filled_ == 0 && !started_;
  started_ = true;
  filled_ += got;
  if (first && std::string_view(buffer_.data(), filled_).starts_with(kByteOrderMark)) {
    std::memmove(buffer_.data(), buffer_.data() + kByteOrderMark.size(),
                 filled_ - kByteOrderMark.size());
    filled_ -= kByteOrderMark.size();
    got -= kByteOrderMark.size();
  }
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

}  // namespace arborix
