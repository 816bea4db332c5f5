// Fixed-column fields of a line. Columns count from 1; a field that starts beyond the end
// of a short line is absent, so a short line never carries stale data into a point.
#pragma once

#include <array>
#include <string_view>

namespace arborix {

// The rest of the line from `column` on; empty when the line is shorter.
inline std::string_view from_column(std::string_view line, std::size_t column) {
  return column <= line.size() ? line.substr(column - 1) : std::string_view();
}

// The three characters of a type field; characters beyond the line's end read as blanks.
using TypeField = std::array<char, 3>;
inline TypeField type_field(std::string_view line, std::size_t column) {
  TypeField field{' ', ' ', ' '};
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (column - 1 + i < line.size()) field[i] = line[column - 1 + i];
  }
  return field;
}

inline std::string_view as_view(const TypeField& field) {
  return {field.data(), field.size()};
}

}  // namespace arborix
