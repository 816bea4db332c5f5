// QMX point listings written in the tests themselves: the column header and point lines
// with every value in its columns.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace arborix::testing {

inline constexpr std::string_view kQmxHeader =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment\n";

// Number from column 1, type in 9-11 (right-aligned: "CP" is " CP"), x from 17, y from 25,
// z from 33, diameter from 41. Each value must fit its 7 columns.
inline std::string qmx_line(int number, std::string_view type, double x, double y, double z,
                            double diam = 1) {
  char line[128];
  std::snprintf(line, sizeof line, "%6d  %3.3s     %7g %7g %7g %7g\n", number,
                std::string(type).c_str(), x, y, z, diam);
  return line;
}

// A whole QMX input: the description lines, the header, the point lines.
inline std::string qmx_listing(std::string_view points, std::string_view description = "") {
  return std::string(description) + std::string(kQmxHeader) + std::string(points);
}

}  // namespace arborix::testing
