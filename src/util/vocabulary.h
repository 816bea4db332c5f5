// The words every stage shares: syntaxes, division accuracy, neurite types, points.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace arborix {

enum class InputSyntax { qmx, douglas2d, douglas3d, nevin, swc, asc };
enum class OutputSyntax { lorma, kalven, multi, swc, neuroml };

// Where LORMA/MULTI intervals are equal: over each entire branch, between adjacent branch
// points, or between adjacent digitized points.
enum class Accuracy { entire_branch = 0, branch_points = 1, points = 2 };

// A neurite's type as the modern formats give it; legacy neurites are dendrites.
enum class NeuriteType : std::uint8_t { dendrite, axon, apical };

struct SyntaxName {
  std::string_view option;  // as --input-syntax / --syntax spell it
  std::string_view title;   // as the model header prints it
};

constexpr std::array<SyntaxName, 6> kInputSyntaxNames{{
    {"qmx", "Tarvolin"},
    {"douglas2d", "Douglas 2D"},
    {"douglas3d", "Douglas 3D"},
    {"nevin", "Nevin"},
    {"swc", "SWC"},
    {"asc", "Neurolucida ASC"},
}};

constexpr std::array<SyntaxName, 5> kOutputSyntaxNames{{
    {"lorma", "LORMA"},
    {"kalven", "KALVEN"},
    {"multi", "MULTI"},
    {"swc", "SWC"},
    {"neuroml", "NeuroML"},
}};

constexpr const SyntaxName& name_of(InputSyntax s) {
  return kInputSyntaxNames[static_cast<std::size_t>(s)];
}
constexpr const SyntaxName& name_of(OutputSyntax s) {
  return kOutputSyntaxNames[static_cast<std::size_t>(s)];
}

constexpr bool is_lorma_family(OutputSyntax s) {
  return s == OutputSyntax::lorma || s == OutputSyntax::multi;
}

// NeuroML holds the cell as the KALVEN division cuts it: the same sections and points.
constexpr bool is_kalven_family(OutputSyntax s) {
  return s == OutputSyntax::kalven || s == OutputSyntax::neuroml;
}

// Modern inputs name their neurite arrays by type and end the model with section lists.
constexpr bool is_typed(InputSyntax s) {
  return s == InputSyntax::swc || s == InputSyntax::asc;
}

// "axon", "dendrite", "apical": the stem of a typed neurite's array name.
constexpr std::string_view name_of(NeuriteType t) {
  constexpr std::array<std::string_view, 3> names{"dendrite", "axon", "apical"};
  return names[static_cast<std::size_t>(t)];
}

// The SWC type code: 2 axon, 3 (basal) dendrite, 4 apical dendrite.
constexpr int swc_type_code(NeuriteType t) {
  constexpr std::array<int, 3> codes{3, 2, 4};
  return codes[static_cast<std::size_t>(t)];
}

// The region of the points of an SWC type code: axon (2), apical dendrite (4), and
// (basal) dendrite for every other code.
constexpr NeuriteType region_of_code(int code) {
  return code == 2 ? NeuriteType::axon : code == 4 ? NeuriteType::apical : NeuriteType::dendrite;
}

// The section list of a region: "axonal", "basal", "apical".
constexpr std::string_view section_list_of(NeuriteType t) {
  constexpr std::array<std::string_view, 3> lists{"basal", "axonal", "apical"};
  return lists[static_cast<std::size_t>(t)];
}

// The plane a picture projects the cell onto; its second axis points up in the picture.
enum class View { xy, xz, yz };

constexpr std::array<std::string_view, 3> kViewNames{"xy", "xz", "yz"};

constexpr std::string_view name_of(View v) {
  return kViewNames[static_cast<std::size_t>(v)];
}

struct Point3 {
  double x{};
  double y{};
  double z{};
};

// A point with the diameter there.
struct DiamPoint {
  Point3 at;
  double diam{};
};

inline double distance(Point3 a, Point3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

}  // namespace arborix
