// The output of gencell: the buffered standard output that counts lines and bytes, the way a
// value is printed in a column, and the message that ends the program.
#pragma once

#include <cstddef>
#include <string>

namespace arborix::gencell {

// Prints "gencell: message" on standard error and exits with status 1.
[[noreturn]] void fail(const std::string& message);

class Output {
 public:
  explicit Output(bool discard) : discard_(discard) {}

  std::string& text() { return buf_; }
  void end_line() {
    buf_ += '\n';
    ++lines_;
    if (buf_.size() >= (1u << 20)) flush();
  }
  void flush();
  void close();
  int lines() const { return lines_; }
  std::size_t bytes() const { return bytes_; }

 private:
  bool discard_;
  std::string buf_;
  int lines_{};
  std::size_t bytes_{};
};

// Appends v / 10^decimals in fixed notation, right-aligned in width characters.
void put_fixed(std::string& out, long long v, int decimals, int width);

// Appends v / 10^decimals without trailing zeros (for hundredths this is printf's "%g", as they
// have at most six significant digits), right-aligned in width characters. Where that is too
// wide, with fewer decimals, rounded; width 0 sets no limit.
void put_fitted(std::string& out, long long v, int decimals, int width);

void put_int(std::string& out, long long v, int width);

// Appends blanks until the line that starts at line_start holds `columns` characters.
void pad_to(std::string& out, std::size_t line_start, std::size_t columns);

// How the writers print a Point's values. A generated cell keeps all its values at two
// decimals; a converted cell is printed as exactly as each column allows.
struct Style {
  int decimals = 2;  // a Point's unit is 10^-decimals um
  bool fit{};

  // Appends v in units of 10^shift um (1: tenths), right-aligned in width.
  void put(std::string& out, long long v, int shift, int width) const;
  // A length in the Point unit as a whole number of hundredths of a micrometre.
  long long hundredths(double v) const;
};

inline constexpr Style generated_style{2, false};
inline constexpr Style converted_style{6, true};

}  // namespace arborix::gencell
