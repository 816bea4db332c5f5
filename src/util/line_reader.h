// Whole-line input from a stream or from text in memory (the seam the tests use).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace arborix {

class LineReader {
 public:
  explicit LineReader(std::FILE* stream);
  explicit LineReader(std::string_view text);

  // Reads the next line, whatever its length. The line end ("\n", with a "\r" right before
  // it) is not part of the text; a last line without a line end is a line like any other.
  // The view stays valid until the next call. False at end of input or on a read error.
  bool read(std::string_view& line);

  bool failed() const { return error_; }
  // The system's error number of the read that failed.
  int error_number() const { return error_number_; }

 private:
  bool read_across_refills(std::string_view& line);
  bool refill();

  std::FILE* stream_ = nullptr;
  std::string buffer_;
  std::string_view pending_;  // bytes read but not yet handed out
  bool at_end_ = false;
  bool error_ = false;
  int error_number_ = 0;
};

}  // namespace arborix
