/*
 * Words the messages of run-ending errors and prints warnings as they arrive; under strict, an
 * input warning is written first and then followed by a throw.
 */
#include "util/diagnostics.h"

#include <cstdarg>

namespace arborix {

std::string format_message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // Measuring uses up args, so the second pass needs its own copy.
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // "%d" with 42 measures 2, giving two characters to fill; a failed conversion gives an empty
  // string.
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

void PrintedWarnings::warn(WarningKind kind, std::string_view lines) {
  std::fwrite(lines.data(), 1, lines.size(), out_);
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

}  // namespace arborix
