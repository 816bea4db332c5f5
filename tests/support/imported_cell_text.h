// An imported cell as short readable text, for comparing whole cells in tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "output/swc_cell.h"

namespace arborix::testing {

inline std::string shown_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string shown_point(Point3 at, double diam) {
  return shown_number(at.x) + " " + shown_number(at.y) + " " + shown_number(at.z) + " d" +
         shown_number(diam);
}

// "soma <note>" and its 3-D points, then per neurite "neurite <n> <type>" and its points with
// parent index and line:
//   soma from 1 soma point
//     -5 0 0 d10
//   neurite 1 axon
//     0 -10 0 d2 ^-1 @9
inline std::string cell_text(const ImportedCell& cell) {
  std::string text;
  if (!cell.soma.points.empty()) {
    text += "soma " + cell.soma.note + "\n";
    for (const DiamPoint& p : cell.soma.points) text += "  " + shown_point(p.at, p.diam) + "\n";
  }
  for (std::size_t i = 0; i < cell.neurites.size(); ++i) {
    const SwcNeurite& neurite = cell.neurites[i];
    text += "neurite " + std::to_string(i + 1) + " " + std::string(name_of(neurite.type)) + "\n";
    for (const SwcNeuritePoint& p : neurite.points) {
      text += "  " + shown_point(p.at, p.diam) + " ^" + std::to_string(p.parent) + " @" +
              std::to_string(p.line) + "\n";
    }
  }
  return text;
}

// Lateral area of the frusta between adjacent 3-D points.
inline double soma_area(const std::vector<DiamPoint>& points) {
  double area = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double r1 = points[i - 1].diam / 2;
    const double r2 = points[i].diam / 2;
    const double length = distance(points[i - 1].at, points[i].at);
    area += std::numbers::pi * (r1 + r2) * std::sqrt(length * length + (r1 - r2) * (r1 - r2));
  }
  return area;
}

}  // namespace arborix::testing
