// Telling well-formed UTF-8 from other bytes, for the writers of XML and the message display.
#pragma once

#include <cstddef>
#include <string_view>

namespace arborix {

// U+FFFD, which stands in for bytes that cannot be written as they are.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length (1 to 4) of the well-formed UTF-8 sequence at the start of `text`, or 0 when
// none starts there: an empty text, a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, or a sequence cut short.
std::size_t utf8_length(std::string_view text);

// The same for a character that XML allows: of the control characters only tab, line feed
// and carriage return, and neither U+FFFE nor U+FFFF.
std::size_t xml_character_length(std::string_view text);

}  // namespace arborix
