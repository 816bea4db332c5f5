// The names of the syntaxes: input syntax i at index i, output syntax code c at c + 4.
#pragma once

#include <array>
#include <string_view>

namespace arborix {

constexpr std::array<std::string_view, 7> SyntaxNames{
    "Tarvolin", "Douglas 2D", "Douglas 3D", "Nevin", "LORMA", "KALVEN", "MULTI"};

}  // namespace arborix
