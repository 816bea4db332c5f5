// Sets of small codes (0 to 127) and the numeric codes of three-character point types.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace arborix {

// Members fold onto 0..127 by their low seven bits.
struct CharSet {
  std::array<std::uint8_t, 16> bits{};
};

void charset_clear(CharSet& set);
void charset_copy(CharSet& destination, const CharSet& source);
void charset_union(CharSet& destination, const CharSet& source);
void charset_add(CharSet& set, int member);
int charset_has(const CharSet& set, int member);
// Returns a module-owned set that the next call overwrites: copy it to keep it.
const CharSet& charset_from_string(std::string_view text);

// The offset of the first three-character entry of `table` that equals the first three
// characters of `field`; the table's length (no such type) when none does.
int point_type_code(std::string_view table, std::string_view field);

}  // namespace arborix
