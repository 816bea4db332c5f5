#include "readers/reader_support.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace arborix {

void reject_invalid_type(const char* format, const ReadContext& context, const TypeField& type,
                         int line) {
  const char text[4] = {type[0], type[1], type[2], '\0'};
  const std::string name(context.input_name);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  throw RunError{1, format_message(format, name.c_str(), text, line)};
#pragma GCC diagnostic pop
}

void reject_invalid_number(const ReadContext& context, int line) {
  const std::string name(context.input_name);
  throw RunError{1, format_message("%s: invalid number in line %d\n", name.c_str(), line)};
}

void reject_read_error(std::string_view reader, const ReadContext& context,
                       const LineReader& input, int line) {
  const std::string name(context.input_name);
  std::string message = format_message("%.*s: error reading %s at line %d\n",
                                       static_cast<int>(reader.size()), reader.data(),
                                       name.c_str(), line);
  if (input.failed()) {
    message += format_message("%s: %s\n", name.c_str(), std::strerror(input.error_number()));
  }
  throw RunError{1, std::move(message)};
}

void report_progress(const ReadContext& context, int line) {
  if (line % 100 == 0 && !context.quiet) std::fprintf(stderr, "read %d lines\r", line);
}

bool skip_to_digit_line(LineReader& input, std::string_view& line, int& line_number) {
  while (input.read(line)) {
    if (begins_with_digit(line)) return true;
    ++line_number;
  }
  return false;
}

}  // namespace arborix
