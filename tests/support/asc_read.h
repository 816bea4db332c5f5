// Reading ASC text in tests as the program reads its input: the cell, the warnings and the
// failure; and the measures of a read cell that the ASC tests compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/typed_cell.h"

namespace arborix::testing {

struct Read {
  TypedCell cell;
  std::string warnings;
  std::string error;  // the failure's message; empty when the input was read
  int status{};
};

inline Read read_from(LineReader& input, std::string_view name) {
  Read read;
  CollectedWarnings warnings;
  try {
    read.cell = read_typed(InputSyntax::asc, input, name, warnings);
  } catch (const RunError& e) {
    read.error = e.message;
    read.status = e.status;
  }
  read.warnings = warnings.text();
  for (const auto& entry : warnings.entries) EXPECT_EQ(entry.kind, WarningKind::input);
  return read;
}

inline Read read_text(std::string_view text, std::string_view name = "cell.asc") {
  LineReader input(text);
  return read_from(input, name);
}

// Through a stream, as the program reads its input; messages name the bare file name.
inline Read read_path(const std::filesystem::path& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  EXPECT_NE(stream, nullptr) << path;
  if (stream == nullptr) return {};
  LineReader input(stream);
  Read read = read_from(input, path.filename().string());
  std::fclose(stream);
  return read;
}

inline Read read_fixture(std::string_view name) {
  return read_path(std::filesystem::path(ARBORIX_TEST_DATA) / "asc" / name);
}

inline std::vector<std::size_t> point_counts(const TypedCell& cell) {
  std::vector<std::size_t> counts;
  for (const SwcNeurite& n : cell.neurites) counts.push_back(n.points.size());
  return counts;
}

// Every point's distance to its parent: the length along the traced lines.
inline double total_length(const TypedCell& cell) {
  double length = 0.0;
  for (const SwcNeurite& n : cell.neurites) {
    for (const SwcNeuritePoint& p : n.points) {
      if (p.parent >= 0) length += distance(p.at, n.points[static_cast<std::size_t>(p.parent)].at);
    }
  }
  return length;
}

inline int tips(const TypedCell& cell) {
  int count = 0;
  for (const SwcNeurite& n : cell.neurites) {
    std::vector<int> children(n.points.size(), 0);
    for (const SwcNeuritePoint& p : n.points) {
      if (p.parent >= 0) ++children[static_cast<std::size_t>(p.parent)];
    }
    for (const int c : children) count += c == 0 ? 1 : 0;
  }
  return count;
}

}  // namespace arborix::testing
