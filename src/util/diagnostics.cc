/*
 * Builds the texts of warnings and run-ending errors and writes warnings to a stream. The builders
 * return plain strings or RunError values with status 1 and leave the bytes of names and input
 * text as they are. Escaping happens once, in print_message, which passes its whole text through
 * printable. A warning under strict mode goes further: it is printed first and then turned into a
 * thrown RunError.
 */
#include "util/diagnostics.h"

#include <cstdarg>
#include <cstring>

#include "util/utf8.h"

namespace arborix {
namespace {

constexpr std::string_view kWarning = "arborix: WARNING: ";

// Writes a byte as four characters, high half first: 0x1b gives \x1B.
void put_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '\\';
  out += 'x';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// Tab and newline pass, since messages are laid out with them; 0x7f to 0x9f covers DEL and
// single-byte C1 codes.
bool is_control(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n') || (byte >= 0x7f && byte <= 0x9f);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    const std::size_t n = utf8_length(rest);
    // C1 controls encoded in UTF-8 are caught before the multibyte copy below, which would let
    // them through: U+0085 comes out as \xC2\x85.
    const bool c1 = n == 2 && static_cast<unsigned char>(rest[0]) == 0xc2 &&
                    static_cast<unsigned char>(rest[1]) <= 0x9f;  // U+0080-U+009F
    if (c1) {
      put_escape(out, static_cast<unsigned char>(rest[0]));
      put_escape(out, static_cast<unsigned char>(rest[1]));
    } else if (n > 1) {
      out += rest.substr(0, n);
    } else if (is_control(static_cast<unsigned char>(rest[0]))) {
      put_escape(out, static_cast<unsigned char>(rest[0]));
    } else {
      out += rest[0];
    }
    // A length of 0 still advances one byte, or the loop would never end.
    i += n > 0 ? n : 1;
  }
  return out;
}

// Counts bytes: 40 are shown whole, 41 become the first 40 and "...".
std::string shown_field(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string shown(text.substr(0, kLongest));
  if (text.size() > kLongest) shown += "...";
  return shown;
}

void print_message(std::FILE* out, std::string_view message) {
  const std::string shown = printable(message);
  std::fwrite(shown.data(), 1, shown.size(), out);
}

std::string format_message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // The size excludes the terminator, hence the + 1; a negative size, an encoding error, yields an
  // empty string.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

void PrintedWarnings::warn(WarningKind kind, std::string_view lines) {
  print_message(out_, lines);
  // Thrown after printing, so the user still sees which warning ended the run.
  if (strict_ && kind == WarningKind::input) {
    throw RunError{1, "arborix: --strict makes this warning about the input an error\n"};
  }
}

RunError input_line_error(std::string_view input_name, std::string_view what, int line) {
  std::string message(input_name);
  message += ": ";
  message += what;
  message += " in line ";
  message += std::to_string(line);
  message += '\n';
  return {1, std::move(message)};
}

void fail(std::string_view input_name, std::string_view what, int line) {
  throw input_line_error(input_name, what, line);
}

std::string system_error_line(std::string_view name, int error_number) {
  std::string line(name);
  line += ": ";
  line += std::strerror(error_number);
  line += '\n';
  return line;
}

// `then` follows the finished line unchanged, so it must bring its own newline.
RunError read_error(std::string_view reader, std::string_view input_name, int line,
                    std::string_view then) {
  std::string message(reader);
  message += ": error reading ";
  message += input_name;
  message += " at line ";
  message += std::to_string(line);
  message += '\n';
  message += then;
  return {1, std::move(message)};
}

std::string warning_line(std::string_view what) {
  std::string line(kWarning);
  line += what;
  line += '\n';
  return line;
}

std::string warning_prefix(std::string_view file) {
  std::string prefix(kWarning);
  prefix += file;
  prefix += ": ";
  return prefix;
}

std::string warning_line(std::string_view file, std::string_view what) {
  std::string line = warning_prefix(file);
  line += what;
  line += '\n';
  return line;
}

}  // namespace arborix
