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

  // Reads the next line, whatever its length. The line end ("\n", with a "\r" right before
  // it) is not part of the text; a last line without a line end is a line like any other.
  // The view stays valid until the next call. False at end of input or on a read error.
  bool read(std::string_view& line);

  // Whether the input can go back to its start: text in memory or a regular file.
  bool can_read_again() const;
  // Goes back to the start of such an input to read its lines again. With `as_joined_copy`
  // each line then loses one more "\r" at its end, as it would when read from a copy of
  // the input that ends every line with "\n". False when the input cannot go back.
  bool read_again(bool as_joined_copy);

  // Keeps every byte read from the start of the input (call it before the first read), so
  // that a caller that decides how to read only after looking at the lines can read them
  // again from an input that cannot go back, without a copy of its own.
  void keep_input();
  // The input read so far, from its start, as it came: lines handed out are views into it.
  std::string_view kept() const;
  void stop_keeping();
  // The kept input, moved out of the reader, which keeps nothing from then on.
  std::string take_kept();

  // Reads the rest of the input as one text of lines each ending in "\n" (what `read` would
  // hand out, joined). It is a view of the reader's own text when that already has this
  // form, else of `storage` (which an owned text moves to). False on a read error.
  bool read_rest(std::string& storage, std::string_view& text);

  bool failed() const { return error_; }
  // The system's error number of the read that failed.
  int error_number() const { return error_number_; }

 private:
  bool read_across_refills(std::string_view& line);
  std::string_view as_read(std::string_view line) const;
  void join_lines(std::string& text) const;
  bool refill();
  void make_room(std::size_t kept);

  std::FILE* stream_ = nullptr;
  std::string_view text_;  // the whole input, when read from memory
  std::string buffer_;
  std::size_t filled_ = 0;         // bytes of `buffer_` that hold input
  std::string_view pending_;       // bytes read but not yet handed out: the end of the filled part
  std::size_t expected_size_ = 0;  // of the whole input, when the stream knows it
  long start_ = -1;                // the stream's offset at the start, when it has one
  bool keeping_ = false;
  bool as_joined_copy_ = false;
  bool released_ = false;  // an owned text, let go
  bool at_end_ = false;
  bool error_ = false;
  int error_number_ = 0;
};

// Gives every line of `text` a single "\n" at its end, as `LineReader::read` splits them: a
// "\r" right before a "\n" goes, and a last line without a line end gets one.
void end_lines_plainly(std::string& text);

// Whether `text` is already in that form.
bool has_plain_line_ends(std::string_view text);

}  // namespace arborix
