// The colours of the drawings: the Okabe-Ito palette, whose colours stay distinct under the
// common colour-vision deficiencies and in greyscale print.
#pragma once

#include <string_view>

#include "util/vocabulary.h"

namespace arborix {

enum class CellPart { soma, dendrite, axon, apical };

constexpr CellPart part_of(NeuriteType type) {
  switch (type) {
    case NeuriteType::axon:
      return CellPart::axon;
    case NeuriteType::apical:
      return CellPart::apical;
    case NeuriteType::dendrite:
      break;
  }
  return CellPart::dendrite;
}

// "#rrggbb". Shade 0 is the part's colour, any odd shade a darker one of the same hue, so
// that alternating sections are told apart by lightness, which every reader sees, and thin
// lines of either stay visible on white.
std::string_view colour_of(CellPart part, int shade = 0);

// "soma", "dendrite", "axon", "apical dendrite".
std::string_view label_of(CellPart part);

}  // namespace arborix
