// The tokens of Neurolucida ASC. The input is read a block of lines at a time, so that tokens
// are views into the block; a form can still be looked ahead into (a text annotation is known
// only by a string among its items), since the block then grows instead of moving on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/diagnostics.h"
#include "util/line_reader.h"
#include "util/vocabulary.h"

namespace arborix {

enum class Tok : unsigned char {
  open,
  close,
  bar,
  less,
  greater,
  comma,
  number,  // an atom that begins like a number: a digit, a sign or a point
  word,    // any other atom
  string,
  unterminated_string,
  end,
};

// The text is valid until the tokenizer is asked for the next token.
struct Token {
  Tok kind = Tok::end;
  std::string_view text;
  int line{};
};

enum class CharClass : unsigned char { atom, blank, newline, single, quote, comment };

namespace asc_chars {

constexpr std::array<CharClass, 256> make_char_classes() {
  std::array<CharClass, 256> classes{};
  for (const char c : {' ', '\t', '\r', '\v', '\f'}) {
    classes[static_cast<unsigned char>(c)] = CharClass::blank;
  }
  classes['\n'] = CharClass::newline;
  for (const char c : {'(', ')', '|', '<', '>', ','}) {
    classes[static_cast<unsigned char>(c)] = CharClass::single;
  }
  classes['"'] = CharClass::quote;
  classes[';'] = CharClass::comment;
  return classes;
}

constexpr std::array<CharClass, 256> kCharClasses = make_char_classes();

}  // namespace asc_chars

inline CharClass class_of(char c) {
  return asc_chars::kCharClasses[static_cast<unsigned char>(c)];
}

// The whole atom as a double, as from_chars reads it (decimal only), with an optional '+'.
std::optional<double> number_of(std::string_view text);

// "inf" and "nan" are words that read as numbers: they begin a point all the same.
inline bool begins_point(const Token& t) {
  return t.kind == Tok::number || (t.kind == Tok::word && number_of(t.text).has_value());
}

// The failure of a read of the input: its name and the system's reason.
RunError read_failure(std::string_view name, const LineReader& input);

// Tokens from the lines of the input, read a block at a time. The text before the token being
// read is let go at the next refill, unless a mark keeps it: then the tokens from the mark on
// can be read again.
class Tokenizer {
 public:
  Tokenizer(std::string_view name, LineReader& input) : name_(name), input_(input) {}

  Token next() {
    if (has_ahead_) {
      has_ahead_ = false;
      return ahead_;
    }
    return scan();
  }
  const Token& peek() {
    if (!has_ahead_) {
      ahead_ = scan();
      has_ahead_ = true;
    }
    return ahead_;
  }

  // A point (x y z d) whose '(' was the last token, when it is written plainly: four short
  // decimals apart by blanks on its line, then ')'. False, with nothing consumed, for anything
  // else, which the tokens then read (or reject).
  bool plain_point(DiamPoint& point);

  // Keeps the text from the next token on, until release or rewind.
  void mark();
  // The text kept, up to the end of what was read.
  std::string_view marked() const { return std::string_view(text_).substr(mark_); }
  void release() { marked_ = false; }
  // Back to the mark, whose tokens come again.
  void rewind();

 private:
  Token scan();
  Token string_token();
  Token atom_token();
  bool refill();

  std::string_view name_;
  LineReader& input_;
  std::string text_;   // whole lines of the input, each ending "\n"
  std::size_t pos_{};  // in text_
  int line_ = 1;
  bool at_end_{};
  bool marked_{};
  std::size_t mark_{};
  int mark_line_{};
  Token ahead_;
  bool has_ahead_{};
};

}  // namespace arborix
