#include "util/line_reader.h"

#include <cerrno>
#include <cstring>

#include "util/alloc.h"

namespace arborix {
namespace {

// Large enough that a read costs little beside the copy, small enough to stay in the cache
// while its lines are parsed.
constexpr std::size_t kChunk = 1 << 18;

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

LineReader::LineReader(std::string_view text) : pending_(text), at_end_(true) {}

bool LineReader::read(std::string_view& line) {
  if (!pending_.empty()) {
    if (const void* found = std::memchr(pending_.data(), '\n', pending_.size())) {
      line = take_line(pending_, found);
      return true;
    }
  }
  return read_across_refills(line);
}

// The rest of a line that the buffer holds only the start of, or the last line.
[[gnu::noinline]] bool LineReader::read_across_refills(std::string_view& line) {
  std::size_t searched = pending_.size();
  while (!at_end_ && refill()) {
    const void* found = std::memchr(pending_.data() + searched, '\n', pending_.size() - searched);
    if (found != nullptr) {
      line = take_line(pending_, found);
      return true;
    }
    searched = pending_.size();
  }
  if (pending_.empty()) return false;
  line = pending_;
  pending_ = {};
  return true;
}

// Moves the unread bytes to the front of the buffer and reads more behind them.
bool LineReader::refill() {
  const std::size_t kept = pending_.size();
  if (kept != 0) std::memmove(buffer_.data(), pending_.data(), kept);
  if (buffer_.size() < kept + kChunk &&
      try_allocate("reallocate", "input line", [&] { buffer_.resize(2 * kept + kChunk); }) != 0) {
    end_run(1);
  }
  errno = 0;
  const std::size_t got = std::fread(buffer_.data() + kept, 1, buffer_.size() - kept, stream_);
  const int error_number = errno;
  pending_ = std::string_view(buffer_.data(), kept + got);
  if (got == 0) {
    at_end_ = true;
    error_ = std::ferror(stream_) != 0;
    if (error_) error_number_ = error_number;
    return false;
  }
  return true;
}

}  // namespace arborix
