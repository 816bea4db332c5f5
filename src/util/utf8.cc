/*
 * Measures the first character of a byte string: the lead byte fixes the length and the range of
 * the second byte, then the continuation bytes are checked. The XML variant starts from that
 * length and turns it into 0 for characters XML forbids.
 */
#include "util/utf8.h"

namespace arborix {

std::size_t utf8_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;   // the range of the second byte, which rules out overlong forms,
  unsigned char high = 0xBF;  // surrogates and code points past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first, so byte(1) is not read past a sequence cut short. E0 80 80 fails
  // here, as 0x80 is below the raised `low` of 0xA0.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::size_t xml_character_length(std::string_view text) {
  const std::size_t length = utf8_length(text);
  if (length == 1) {
    const auto c = static_cast<unsigned char>(text[0]);
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  }
  // U+FFFE is EF BF BE and U+FFFF is EF BF BF; a length of 0 passes through here unchanged.
  const bool non_character = length == 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                             static_cast<unsigned char>(text[1]) == 0xBF &&
                             static_cast<unsigned char>(text[2]) >= 0xBE;
  return non_character ? 0 : length;
}

}  // namespace arborix
