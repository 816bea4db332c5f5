#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace arborix {
namespace {

using namespace std::string_literals;

// The lengths of what starts each text: as UTF-8, and as a character XML allows.
TEST(Utf8, SequenceLengths) {
  struct Case {
    std::string text;
    std::size_t utf8;
    std::size_t xml;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"a", 1, 1},
      {"\t\n\r", 1, 1},
      {"\x01"s, 1, 0},
      {"\0"s, 1, 0},
      {"\x7f", 1, 1},
      {"\xc2\xb5m", 2, 2},         // U+00B5
      {"\xdf\xbf", 2, 2},          // U+07FF
      {"\xe2\x82\xac", 3, 3},      // U+20AC
      {"\xef\xbf\xbd", 3, 3},      // U+FFFD
      {"\xef\xbf\xbe", 3, 0},      // U+FFFE
      {"\xef\xbf\xbf", 3, 0},      // U+FFFF
      {"\xf0\x9f\xa7\xa0", 4, 4},  // U+1F9E0
      {"\xf4\x8f\xbf\xbf", 4, 4},  // U+10FFFF
      {"\x80", 0, 0},              // a continuation byte
      {"\xb5m", 0, 0},             // Latin-1
      {"\xc0\xaf", 0, 0},          // overlong
      {"\xc1\xbf", 0, 0},          // overlong
      {"\xe0\x9f\xbf", 0, 0},      // overlong
      {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},  // no lead byte
      {"\xe2\x82", 0, 0},          // cut short
      {"\xe2\x82x", 0, 0},         // broken
  };
  for (const Case& k : cases) {
    EXPECT_EQ(utf8_length(k.text), k.utf8) << k.text;
    EXPECT_EQ(xml_character_length(k.text), k.xml) << k.text;
  }
}

}  // namespace
}  // namespace arborix
