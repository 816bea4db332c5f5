// The names a KALVEN model file gives and uses, and so the names its class may not bear: the
// simulator knows a class by its name everywhere, so a class named as a word of the language,
// as one of the simulator's own names or as a name the file defines cannot load.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/vocabulary.h"

namespace arborix::kalven {

constexpr std::string_view kSoma = "soma";

// The section lists of both forms, in the order they are declared.
constexpr std::array<std::string_view, 5> kSectionLists{
    "all", "somatic", section_list_of(NeuriteType::axon), section_list_of(NeuriteType::dendrite),
    section_list_of(NeuriteType::apical)};

// The class's public members besides its sections and lists.
constexpr std::array<std::string_view, 7> kClassMembers{"nspine",   "synlist",       "x", "y", "z",
                                                        "position", "connect2target"};

// The procedures of a cell's parts, numbered from 0: "geometry_0", "topology_0".
constexpr std::string_view kGeometryPart = "geometry";
constexpr std::string_view kTopologyPart = "topology";

// "a, b, c".
template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
  std::string text;
  for (const std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// A class name: a letter, then letters, digits or '_'.
bool valid_class_name(std::string_view name);

// Whether a model file already uses the name: a word of the language, a class or function of
// the simulator's that the code calls, or a name the file defines in either form, its section
// arrays ("dendrite_3") and numbered procedures ("geometry_2") included.
bool used_in_model(std::string_view name);

}  // namespace arborix::kalven
