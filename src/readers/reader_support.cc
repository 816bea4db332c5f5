/*
 * Words the errors and warnings that the readers share and keeps count of malformed number fields.
 * Errors leave as a thrown RunError, while warnings and progress go to the sinks in the context.
 * The only state is the count in NumberFields, so finish() has to come after the last read(). Line
 * numbers come from the caller; skip_to_digit_line() alone advances one.
 */
#include "readers/reader_support.h"

#include <cstdio>
#include <string>

#include "util/numbers.h"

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

void reject_read_error(std::string_view reader, const ReadContext& context, const LineReader& input,
                       int line, std::string_view why) {
  const std::string_view name = context.input_name;
  // A failed read takes the system's text even when `why` is given.
  throw read_error(
      reader, name, line,
      input.failed() ? system_error_line(name, input.error_number()) : std::string(why));
}

void warn_about_input(const ReadContext& context, std::string_view what) {
  // The sink must be set: unlike progress, it is used without a test for null.
  context.warnings->warn(WarningKind::input, warning_line(context.input_name, what));
}

std::string lone_point_warning(int line) {
  return format_message(
      "the point in line %d is a tree of its own with no other point: it is "
      "left out",
      line);
}

std::string lone_neurite_warning(int line) {
  return format_message(
      "the neurite in line %d is a single point, with no length to model: it is "
      "left out",
      line);
}

namespace {

// The field's text from its first character that is no space up to the next blank.
std::string_view first_word(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_c_space(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !is_blank(text[end])) ++end;
  // White space alone leaves start at the end of the text and gives an empty view.
  return text.substr(start, end - start);
}

}  // namespace

double NumberFields::read(std::string_view line, std::size_t column, std::string_view field,
                          int line_number) {
  const std::string_view text = from_column(line, column);
  std::size_t consumed = 0;
  const double value = read_double(text, consumed);
  // A malformed field still yields a value: "1,5" stops at the comma, so 1 is returned and the
  // warning shows both.
  if (field_ends_after_number(text, consumed)) return value;
  // Counted before the test, so the tenth field is still listed and the eleventh is not.
  if (++n_malformed_ <= kListed) {
    warn_about_input(
        context_, format_message("%.*s field \"%s\" in line %d is not a decimal number; %g is used",
                                 static_cast<int>(field.size()), field.data(),
                                 shown_field(first_word(text)).c_str(), line_number, value));
  }
  return value;
}

void NumberFields::finish() const {
  // Up to 10 malformed fields each have their own warning; with 11, the total given includes the
  // ten listed.
  if (n_malformed_ <= kListed) return;
  warn_about_input(context_, format_message("%d number fields in all are not decimal numbers, "
                                            "the first %d listed above",
                                            n_malformed_, kListed));
}

void warn_open_neurite(const ReadContext& context, int neurite, int first_line) {
  warn_about_input(context, format_message("neurite %d, begun in line %d, is still open at the "
                                           "end of the input",
                                           neurite, first_line));
}

void report_progress(const ReadContext& context, int line) {
  if (line % 100 == 0 && context.progress != nullptr) {
    // On a terminal "\r" without a newline lets the next report overwrite this one.
    context.progress->progress(format_message("read %d lines\r", line));
  }
}

bool skip_to_digit_line(LineReader& input, std::string_view& line, int& line_number) {
  while (input.read(line)) {
    // The line found is left for the caller to count: from 5, two lines passed over give 7, and
    // this line is number 8.
    if (begins_with_digit(line)) return true;
    ++line_number;
  }
  return false;
}

}  // namespace arborix
