#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace arborix {

// Fast replacements for the printf conversions that the model and report writers use. Each one
// appends exactly the bytes that snprintf writes for the same conversion (C locale, default
// rounding mode), without going through a format string.

// "%W.Pg"; blank_flag adds printf's ' ' flag ("% W.Pg"). width 0 means no padding; precision 0
// counts as 1, as in printf. Supported precisions are 0 to 17.
void append_g(std::string& out, double value, int width = 0, int precision = 6,
              bool blank_flag = false);

// The shortest text that reads back as exactly the same double ("0.1", "1e+300", "-0"): no
// digit lost, none added.
void append_shortest(std::string& out, double value);

// "%Wd" for an integer; width 0 means no padding.
void append_int(std::string& out, long value, int width = 0);

// The number that the text "%.<precision>g" of a finite value reads back as: what a reader of
// the written number gets.
double as_written_g(double value, int precision);

// One part of a line that append_parts builds: a text as it is, a whole number as "%d", a
// double as "%g".
inline void append_part(std::string& out, std::string_view text) {
  out.append(text);
}
inline void append_part(std::string& out, char c) {
  out.push_back(c);
}
inline void append_part(std::string& out, double value) {
  append_g(out, value);
}
template <std::integral Whole>
requires(!std::same_as<Whole, char> &&
         !std::same_as<Whole, bool>) void append_part(std::string& out, Whole value) {
  append_int(out, static_cast<long>(value));
}

// Appends the parts in order: append_parts(text, "    fcbs(", first, ", ", last, ")\n").
template <typename... Parts>
void append_parts(std::string& out, const Parts&... parts) {
  (append_part(out, parts), ...);
}

// One point line of the model file, "%        8.5g %8.5g %8.5g %8.5g\n".
void append_point_line(std::string& out, double x, double y, double z, double d);

}  // namespace arborix
