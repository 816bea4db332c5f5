// Pieces that every reader shares: the messages about a line and the progress report.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "morph/charset.h"
#include "morph/neuron.h"
#include "util/fields.h"
#include "util/line_reader.h"

namespace arborix {

// "%s: invalid point type %3.3s in line %d\n", with `format` giving the reader's own
// wording around the three characters (a printf format taking name, type, line).
void report_invalid_type(const char* format, const Neuron& neuron, const TypeField& type, int line);

// "%s: invalid number in line %d\n"; returns 1 for the reader to pass on.
int report_invalid_number(const Neuron& neuron, int line);

inline bool all_finite(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// "<reader>: error reading %s at line %d\n" with the input name; when the input failed
// rather than ended, then the name and the system's error text, as for a failed open.
// Returns 1.
int report_read_error(std::string_view reader, const Neuron& neuron, const LineReader& input,
                      int line);

// "read %d lines\r" on every hundredth line.
void report_progress(const Neuron& neuron, int line);

// The set of type codes that one reader state allows.
CharSet state_set(std::initializer_list<int> codes);

// Adds an end point to `current`, which then becomes the branch point whose side branch
// comes next; with none left on the branch stack the tree is complete (`tree_done`).
// 0, or 1 after a message.
int add_end_point(Neuron& neuron, int number, TreePoint*& current, double x, double y, double z,
                  double diam, bool& tree_done);

inline bool begins_with_digit(std::string_view line) {
  return !line.empty() && line.front() >= '0' && line.front() <= '9';
}

// Reads up to the first line that begins with a decimal digit; every line passed over adds
// 1 to `line_number`. False when the input ends (or fails) first.
bool skip_to_digit_line(LineReader& input, std::string_view& line, int& line_number);

}  // namespace arborix
