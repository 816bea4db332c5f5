#include "readers/reader_support.h"

#include <cstdio>
#include <cstring>

#include "morph/branch_stack.h"
#include "morph/builders.h"

namespace arborix {

void report_invalid_type(const char* format, const Neuron& neuron, const TypeField& type,
                         int line) {
  const char text[4] = {type[0], type[1], type[2], '\0'};
  std::fprintf(stderr, format, neuron.input_name.c_str(), text, line);
}

int report_invalid_number(const Neuron& neuron, int line) {
  std::fprintf(stderr, "%s: invalid number in line %d\n", neuron.input_name.c_str(), line);
  return 1;
}

int report_read_error(std::string_view reader, const Neuron& neuron, const LineReader& input,
                      int line) {
  const char* name = neuron.input_name.c_str();
  std::fprintf(stderr, "%.*s: error reading %s at line %d\n", static_cast<int>(reader.size()),
               reader.data(), name, line);
  if (input.failed()) std::fprintf(stderr, "%s: %s\n", name, std::strerror(input.error_number()));
  return 1;
}

void report_progress(const Neuron& neuron, int line) {
  if (line % 100 == 0 && !neuron.quiet) std::fprintf(stderr, "read %d lines\r", line);
}

CharSet state_set(std::initializer_list<int> codes) {
  CharSet set;
  charset_clear(set);
  for (const int code : codes) charset_add(set, code);
  return set;
}

bool skip_to_digit_line(LineReader& input, std::string_view& line, int& line_number) {
  while (input.read(line)) {
    if (begins_with_digit(line)) return true;
    ++line_number;
  }
  return false;
}

int add_end_point(Neuron& neuron, int number, TreePoint*& current, double x, double y, double z,
                  double diam, bool& tree_done) {
  if (new_child_point(neuron, number, current, x, y, z, diam) != 0) return 1;
  tree_done = branch_stack_empty() != 0;
  return tree_done ? 0 : pop_branch(current);
}

}  // namespace arborix
