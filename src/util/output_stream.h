// Writing text to an output stream, and its sticky error indicator as the writers report it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace arborix {

constexpr int kWriteFailed = 16;

inline int stream_status(std::FILE* stream) {
  return std::ferror(stream) ? kWriteFailed : 0;
}

inline void put(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// Collects formatted text and hands it to the stream in large pieces: the bulk data
// blocks of a model file are built with the fast formatter, not with printf.
class TextBuffer {
 public:
  explicit TextBuffer(std::FILE* out) : out_(out) { text_.reserve(kFlushSize + 256); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { flush(); }

  std::string& text() { return text_; }
  void flush_if_full() {
    if (text_.size() >= kFlushSize) flush();
  }
  void flush() {
    put(out_, text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  std::FILE* out_;
  std::string text_;
};

}  // namespace arborix
