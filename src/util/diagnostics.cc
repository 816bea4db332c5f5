#include "util/diagnostics.h"

#include <cstdarg>
#include <cstring>

namespace arborix {

std::string format_message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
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
  std::string line = "arborix: WARNING: ";
  line += what;
  line += '\n';
  return line;
}

std::string warning_line(std::string_view file, std::string_view what) {
  std::string line(file);
  line += ": ";
  line += what;
  return warning_line(line);
}

}  // namespace arborix
