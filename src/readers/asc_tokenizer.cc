#include "readers/asc_tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "util/numbers.h"

namespace arborix {
namespace {

Tok single_kind(char c) {
  switch (c) {
    case '(':
      return Tok::open;
    case ')':
      return Tok::close;
    case '|':
      return Tok::bar;
    case '<':
      return Tok::less;
    case '>':
      return Tok::greater;
    default:
      return Tok::comma;
  }
}

// A plain decimal with an optional sign, as tracers write numbers, exact through
// read_plain_decimal: the value from_chars gives too. Gives where it stopped, or null.
template <bool kGuarded = false>
const char* read_short_decimal(const char* at, const char* end, double& value) {
  const bool signed_ = (kGuarded || at != end) && (*at == '-' || *at == '+');
  const bool negative = signed_ && *at == '-';
  at = read_plain_decimal<kGuarded>(signed_ ? at + 1 : at, end, value);
  if (at != nullptr && negative) value = -value;
  return at;
}

}  // namespace

// The whole atom as a double, as from_chars reads it (decimal only), with an optional '+'.
std::optional<double> number_of(std::string_view text) {
  double value = 0.0;
  const char* const end = text.data() + text.size();
  if (read_short_decimal(text.data(), end, value) == end) return value;
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

RunError read_failure(std::string_view name, const LineReader& input) {
  return RunError{1, system_error_line(name, input.error_number())};
}

// Enough lines that a refill costs little beside the copy, few enough to stay in the cache.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Appends the next block of lines, having let go of the text before pos_ (the end of what
// was read, or the '"' of a string being read), or before the mark. False at the end of the
// input; a failed read ends the run.
bool Tokenizer::refill() {
  if (at_end_) return false;
  const std::size_t keep = marked_ ? mark_ : pos_;
  text_.erase(0, keep);
  pos_ -= keep;
  mark_ -= std::min(mark_, keep);
  const std::size_t size_before = text_.size();
  std::string_view line;
  while (text_.size() - size_before < kBlock) {
    if (!input_.read(line)) {
      if (input_.failed()) throw read_failure(name_, input_);
      at_end_ = true;
      break;
    }
    text_.append(line);
    text_ += '\n';
  }
  return text_.size() > size_before;
}

// A token looked at already is scanned again after the mark, from its own start.
void Tokenizer::mark() {
  if (has_ahead_) {
    has_ahead_ = false;
    pos_ = ahead_.kind == Tok::end ? text_.size()
                                   : static_cast<std::size_t>(ahead_.text.data() - text_.data());
    line_ = ahead_.line;
  }
  marked_ = true;
  mark_ = pos_;
  mark_line_ = line_;
}

void Tokenizer::rewind() {
  has_ahead_ = false;
  pos_ = mark_;
  line_ = mark_line_;
  marked_ = false;
}

Token Tokenizer::scan() {
  for (;;) {
    // White space first, in locals: most of what lies between two tokens.
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t pos = pos_;
    int line = line_;
    for (; pos < size; ++pos) {
      const CharClass c = class_of(text[pos]);
      if (c == CharClass::newline) {
        ++line;
      } else if (c != CharClass::blank) {
        break;
      }
    }
    pos_ = pos;
    line_ = line;
    if (pos == size) {
      if (!refill()) return {Tok::end, {}, line_};
      continue;
    }
    const char c = text[pos];
    switch (class_of(c)) {
      case CharClass::comment:
        pos_ = std::min(text_.find('\n', pos_), size);
        break;
      case CharClass::single:
        ++pos_;
        return {single_kind(c), std::string_view(text + pos, 1), line_};
      case CharClass::quote:
        return string_token();
      default:
        return atom_token();
    }
  }
}

// From the '"' at pos_, over as many lines as it takes.
Token Tokenizer::string_token() {
  std::size_t searched = 1;  // past pos_, which a refill moves with the text
  std::size_t close = std::string_view::npos;
  while ((close = text_.find('"', pos_ + searched)) == std::string_view::npos) {
    searched = text_.size() - pos_;
    if (!refill()) break;
  }
  const int line = line_;
  const std::string_view text(text_);
  if (close == std::string_view::npos) {
    const std::string_view rest = text.substr(pos_);
    pos_ = text_.size();
    return {Tok::unterminated_string, rest, line};
  }
  const std::string_view quoted = text.substr(pos_, close + 1 - pos_);
  line_ += static_cast<int>(std::count(quoted.begin(), quoted.end(), '\n'));
  pos_ = close + 1;
  return {Tok::string, quoted, line};
}

// Atoms end at the latest at the "\n" that ends every line of the block.
Token Tokenizer::atom_token() {
  const std::size_t start = pos_;
  while (pos_ < text_.size() && class_of(text_[pos_]) == CharClass::atom) ++pos_;
  const std::string_view atom = std::string_view(text_).substr(start, pos_ - start);
  const char first = atom.front();
  const bool numeric =
      (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
  return {numeric ? Tok::number : Tok::word, atom, line_};
}

bool Tokenizer::plain_point(DiamPoint& point) {
  if (has_ahead_ || pos_ == text_.size()) return false;
  // The "\n" at the end of the line stops every loop before the end of the block.
  const char* at = text_.data() + pos_;
  const char* const end = text_.data() + text_.size();
  const auto skip_blanks = [&] {
    while (class_of(*at) == CharClass::blank) ++at;
  };
  std::array<double, 4> values{};
  for (double& value : values) {
    skip_blanks();
    at = read_short_decimal<true>(at, end, value);
    // The number must be the whole atom, as the tokens would read it.
    if (at == nullptr || class_of(*at) == CharClass::atom) return false;
  }
  skip_blanks();
  if (*at != ')') return false;
  pos_ = static_cast<std::size_t>(at + 1 - text_.data());
  point = {{values[0], values[1], values[2]}, values[3]};
  return true;
}

}  // namespace arborix
