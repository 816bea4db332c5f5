/*
 * Stores a set as 128 bits, member m at bit m % 8 of byte m / 8, and numbers point types by their
 * offset in a packed table of three-character names.
 */
#include "morph/charset.h"

namespace arborix {
namespace {

// Keeps the byte index within 0 to 15 for any int: -1 becomes 127, 200 becomes 72.
int folded(int member) {
  return static_cast<std::uint8_t>(member) & 0x7f;
}

}  // namespace

void charset_clear(CharSet& set) {
  set.bits.fill(0);
}

void charset_copy(CharSet& destination, const CharSet& source) {
  destination = source;
}

void charset_union(CharSet& destination, const CharSet& source) {
  for (std::size_t i = 0; i < destination.bits.size(); ++i) destination.bits[i] |= source.bits[i];
}

void charset_add(CharSet& set, int member) {
  const int m = folded(member);
  set.bits[m / 8] |= static_cast<std::uint8_t>(1u << (m % 8));
}

int charset_has(const CharSet& set, int member) {
  const int m = folded(member);
  return (set.bits[m / 8] >> (m % 8)) & 1;
}

const CharSet& charset_from_string(std::string_view text) {
  static CharSet set;
  charset_clear(set);
  for (const char c : text) charset_add(set, static_cast<unsigned char>(c));
  return set;
}

int point_type_code(std::string_view table, std::string_view field) {
  const std::string_view key = field.substr(0, 3);
  std::size_t offset = 0;
  for (; offset + 3 <= table.size(); offset += 3) {
    // A field under three characters matches nothing; in "ABCDEF", "DEFG" gives 3 and "XYZ" gives
    // 6.
    if (key.size() == 3 && table.substr(offset, 3) == key) return static_cast<int>(offset);
  }
  return static_cast<int>(table.size());
}

}  // namespace arborix
