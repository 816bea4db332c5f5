#include "picture/palette.h"

#include <array>
#include <cstddef>

namespace arborix {
namespace {

struct PartStyle {
  std::string_view colour;
  std::string_view shade;  // the colour at 60 % of its brightness
  std::string_view label;
};

// Indexed by CellPart.
constexpr std::array<PartStyle, 4> kParts{{
    {"#000000", "#666666", "soma"},
    {"#D55E00", "#803800", "dendrite"},         // vermillion
    {"#0072B2", "#00446B", "axon"},             // blue
    {"#CC79A7", "#7A4964", "apical dendrite"},  // reddish purple
}};

const PartStyle& style_of(CellPart part) {
  return kParts[static_cast<std::size_t>(part)];
}

}  // namespace

std::string_view colour_of(CellPart part, int shade) {
  return shade % 2 == 0 ? style_of(part).colour : style_of(part).shade;
}

std::string_view label_of(CellPart part) {
  return style_of(part).label;
}

}  // namespace arborix
