// The KALVEN reader's tokens: the text cut into the words, numbers and marks the simulator sees.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "model_check/kalven_reader.h"

namespace model_check {

// Whatever stops the reading: a syntax error, a fault while running, a refused size.
struct Stop {
  int line{};
  std::string what;
};

// Throws rather than returns, so the callers need no path for going on after a fault.
[[noreturn]] inline void stop(int line, std::string what) {
  throw Stop{line, std::move(what)};
}

// A number as %g shows it.
inline std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The simulator stops reading at any of these bytes, silently, even inside a comment.
inline bool stop_byte(char c) {
  // Where char is signed the byte 0xFF is -1 and would never equal 0xFF without the cast.
  const auto b = static_cast<unsigned char>(c);
  return b == 0x00 || b == 0x04 || b == 0x1A || b == 0xFF;
}

inline bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool ident_char(char c) {
  return ident_start(c) || (c >= '0' && c <= '9');
}
inline bool digit(char c) {
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok { end, newline, ident, number, string, punct, arg, objarg };

// The text is a view into the text given to the Lexer, which must outlive the token. The number is
// set for numbers and for $ arguments, where it is the argument's position, and is 0 otherwise.
struct Token {
  Tok kind = Tok::end;
  std::string_view text;
  double number{};
  int line{};
};

std::string shown(const Token& t);

// Cuts the text into tokens with one token of lookahead. peek() holds the token until next() takes
// it; pos_ and line_ already stand behind a held token. scan() reads raw numbers from the same
// position, so tokens and fscan() data can alternate in one text.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  const Token& peek() {
    // The reference returned stays good only until a later token is read into the same cache.
    if (!cached_) {
      cache_ = lex();
      cached_ = true;
    }
    return cache_;
  }
  Token next() {
    peek();
    cached_ = false;
    // Line ends and the end of the text are not counted as tokens.
    if (cache_.kind != Tok::newline && cache_.kind != Tok::end) ++tokens_;
    return cache_;
  }
  // Matches marks and words only, so a string or number with the same text does not count.
  bool at(std::string_view punct_or_word) {
    const Token& t = peek();
    return (t.kind == Tok::punct || t.kind == Tok::ident) && t.text == punct_or_word;
  }
  Token expect(std::string_view text) {
    if (!at(text))
      stop(peek().line,
           "syntax error: " + shown(peek()) + " where '" + std::string(text) + "' belongs");
    return next();
  }
  std::string ident() {
    if (peek().kind != Tok::ident)
      stop(peek().line, "syntax error: " + shown(peek()) + " where a name belongs");
    return std::string(next().text);
  }
  void skip_newlines() {
    while (peek().kind == Tok::newline) next();
  }
  std::size_t tokens() const { return tokens_; }
  // With a token held, line_ may already be past it: a newline token moves line_ on as it is read.
  int line() const { return cached_ ? cache_.line : line_; }

  // fscan(): the next number from where the reading stands, skipping any text before it
  // that cannot begin a number.
  double scan(std::vector<Fault>& skipped) {
    // A held token has already moved pos_ past its text, and the number scan would start too late.
    if (cached_) stop(cache_.line, "fscan() while a statement is still being read");
    std::size_t text_start = std::string_view::npos;
    int text_line = line_;
    auto end_text = [&] {
      if (text_start == std::string_view::npos) return;
      // Each run of skipped text is recorded with the line it starts on. For "ab 7" that is "ab",
      // and then 7 is read.
      skipped.push_back({text_line, std::string(text_.substr(text_start, pos_ - text_start))});
      text_start = std::string_view::npos;
    };
    while (pos_ < text_.size() && !stop_byte(text_[pos_])) {
      const char c = text_[pos_];
      if (digit(c) || c == '-' || c == '+' || c == '.') break;
      if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
        end_text();
        if (c == '\n') ++line_;
      } else if (text_start == std::string_view::npos) {
        text_start = pos_;
        text_line = line_;
      }
      ++pos_;
    }
    end_text();
    if (pos_ == text_.size() || stop_byte(text_[pos_])) {
      stop(line_, "fscan() finds no number before the end of the file");
    }
    std::size_t end = pos_;
    // Gathers at most 64 characters that can occur in a number; strtod then decides how many of
    // them belong to it.
    while (end < text_.size() && end - pos_ < 64 &&
           (digit(text_[end]) ||
            std::string_view("+-.eE").find(text_[end]) != std::string_view::npos)) {
      ++end;
    }
    const std::string copy(text_.substr(pos_, end - pos_));
    char* stop_at = nullptr;
    const double value = std::strtod(copy.c_str(), &stop_at);
    // Refuses a lone sign or point, and a number too large for a double, such as 1e999.
    if (stop_at == copy.c_str() || !std::isfinite(value)) {
      stop(line_, "fscan() cannot read the text '" + copy + "'");
    }
    // Moves on only by what strtod used: from "1-2" this call gives 1 and the following one -2.
    pos_ += static_cast<std::size_t>(stop_at - copy.c_str());
    return value;
  }

 private:
  Token make(Tok kind, std::size_t from, std::size_t to) {
    return Token{kind, text_.substr(from, to - from), 0, line_};
  }

  void skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        // A backslash at the end of a line joins it to the next: no newline token results, but the
        // line is still counted.
        pos_ += 2;
        ++line_;
      } else if (text_.substr(pos_, 2) == "/*") {
        const int start = line_;
        pos_ += 2;
        while (pos_ < text_.size() && text_.substr(pos_, 2) != "*/") {
          // pos_ stays on the stop byte, so lex() gives the end token there, even inside a
          // comment.
          if (stop_byte(text_[pos_])) return;
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ >= text_.size()) stop(start, "a comment that never ends");
        pos_ += 2;
      } else if (text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n' && !stop_byte(text_[pos_])) ++pos_;
      } else {
        return;
      }
    }
  }

  Token lex() {
    skip_blanks_and_comments();
    if (pos_ == text_.size() || stop_byte(text_[pos_])) return Token{Tok::end, {}, 0, line_};
    const std::size_t from = pos_;
    const char c = text_[pos_];
    if (c == '\n') {
      // The token is made before the count goes up, so it carries the line that it ends.
      Token t = make(Tok::newline, from, ++pos_);
      ++line_;
      return t;
    }
    if (ident_start(c)) {
      while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
      return make(Tok::ident, from, pos_);
    }
    // A sign is never part of a number token; it comes as a mark of its own, unlike in scan().
    if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
      // strtod needs a text that ends in a null byte, which the view does not promise, so a short
      // copy is read.
      const std::string copy(text_.substr(pos_, std::min<std::size_t>(64, text_.size() - pos_)));
      char* end = nullptr;
      const double value = std::strtod(copy.c_str(), &end);
      pos_ += static_cast<std::size_t>(end - copy.c_str());
      Token t = make(Tok::number, from, pos_);
      t.number = value;
      return t;
    }
    if (c == '"') {
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. That can carry pos_ past the end of the text, which the test after the loop
        // covers.
        pos_ += text_[pos_] == '\\' ? 2 : 1;
      }
      if (pos_ >= text_.size() || text_[pos_] != '"') stop(line_, "a string that never ends");
      ++pos_;
      return make(Tok::string, from, pos_);
    }
    if (c == '$') {
      ++pos_;
      const bool object = pos_ < text_.size() && text_[pos_] == 'o';
      if (object) ++pos_;
      const std::size_t digits = pos_;
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
      if (digits == pos_) stop(line_, "syntax error: '$' without an argument number");
      Token t = make(object ? Tok::objarg : Tok::arg, from, pos_);
      t.number = std::atoi(std::string(text_.substr(digits, pos_ - digits)).c_str());
      return t;
    }
    // Two-character marks are tried before single ones, or "<=" would come out as "<" and "=".
    for (const std::string_view two : {"<=", ">=", "==", "!=", "&&", "||"}) {
      if (text_.substr(pos_, 2) == two) {
        pos_ += 2;
        return make(Tok::punct, from, pos_);
      }
    }
    // Any other character becomes a mark of its own, so lex() never fails on an unknown one.
    ++pos_;
    return make(Tok::punct, from, pos_);
  }

  std::string_view text_;
  std::size_t pos_{};
  int line_ = 1;
  Token cache_;
  bool cached_{};
  std::size_t tokens_{};
};

}  // namespace model_check
