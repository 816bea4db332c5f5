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
  // Owns the text, and lets it go once the last line is read.
  explicit LineReader(std::string&& text);

  // A UTF-8 byte-order mark at the very start of the input is skipped: it is no part of the
  // first line, nor of the input kept.
  //
  // Reads the next line, whatever its length. The line end ("\n", with a "\r" right before
  // it) is not part of the text; a last line without a line end is a line like any other.
  // The view stays valid until the next call. False at end of input or on a read error.
  bool read(std::string_view& line);

  // Keeps every byte read from the start of the input (call it before the first read), so
  // that a caller that decides how to read only after looking at the lines can hand them out
  // again, without reading the input twice and without a copy of its own.
  void keep_input() { keeping_ = true; }
  // The input read so far, from its start, as it came: lines handed out are views into it.
  std::string_view kept() const;
  void stop_keeping() { keeping_ = false; }
  // Hands out the kept lines again, from the first; the line count starts again.
  void replay();

  // From now on, a line that begins in the first `within` bytes of the kept input and for
  // which `stops` is true ends the input: `read` gives false and `stopped` is true, until
  // `go_on`, after which the lines after that one come. Once every line that could stop the
  // input is read, the keeping ends.
  void stop_at(bool (*stops)(std::string_view line), std::size_t within) {
    stops_ = stops;
    stop_within_ = within;
  }
  bool stopped() const { return stopped_; }
  // The line that stopped the input, a view into the kept input.
  std::string_view stopping_line() const { return stopping_line_; }
  void go_on() {
    stops_ = nullptr;
    stopped_ = false;
  }

  // The lines handed out so far (the one that stopped the input included).
  int lines_read() const { return lines_; }

  bool failed() const { return error_; }
  // The system's error number of the read that failed.
  int error_number() const { return error_number_; }

 private:
  bool read_across_refills(std::string_view& line);
  bool hand_out(std::string_view found, std::string_view& line);
  bool stops_here(std::string_view line) const;
  void let_go();
  bool refill();
  void move_unread_to_front();
  void make_room(std::size_t kept);

  std::FILE* stream_{};
  std::string_view text_;  // the whole input, when read from memory
  std::string buffer_;
  std::size_t filled_{};      // bytes of `buffer_` that hold input
  std::string_view pending_;  // bytes read but not yet handed out: the end of the filled part
  bool (*stops_)(std::string_view line) = nullptr;
  std::size_t stop_within_{};
  std::string_view stopping_line_;
  int lines_{};
  bool keeping_{};
  bool stopped_{};
  bool at_end_{};
  bool started_{};  // a first chunk was read from the stream
  bool error_{};
  int error_number_{};
};

}  // namespace arborix
