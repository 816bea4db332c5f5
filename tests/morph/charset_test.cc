/*
 * Checks sets of seven-bit characters and the lookup of three-character point types in a packed
 * table.
 */
#include "morph/charset.h"

#include <gtest/gtest.h>

namespace arborix {
namespace {

TEST(CharSet, MembersFoldOntoSevenBits) {
  CharSet set;
  charset_clear(set);
  // 200 - 128 = 72, so 200 and 72 are one member. The 0 and 127 added below are the ends of the
  // range.
  charset_add(set, 200);
  EXPECT_TRUE(charset_has(set, 72));
  EXPECT_TRUE(charset_has(set, 200));
  EXPECT_FALSE(charset_has(set, 71));
  charset_add(set, 0);
  charset_add(set, 127);
  EXPECT_TRUE(charset_has(set, 0));
  EXPECT_TRUE(charset_has(set, 127));
}

TEST(CharSet, UnionAndCopy) {
  CharSet a, empty;
  charset_clear(a);
  charset_clear(empty);
  charset_add(a, 'x');
  charset_union(a, empty);
  EXPECT_TRUE(charset_has(a, 'x'));
  CharSet b;
  charset_clear(b);
  charset_add(b, 'y');
  charset_union(a, b);
  EXPECT_TRUE(charset_has(a, 'y'));
  // Copying replaces the content where a union adds to it, so an empty source removes x and y.
  charset_copy(a, empty);
  EXPECT_FALSE(charset_has(a, 'x'));
  EXPECT_FALSE(charset_has(a, 'y'));
}

TEST(CharSet, FromStringHoldsExactlyItsCharacters) {
  const CharSet set = charset_from_string("SCBTFcf");
  // Zero is tried as well: the terminator of the string must not become a member.
  for (int m = 0; m < 128; ++m) {
    const bool expected = std::string_view("SCBTFcf").find(static_cast<char>(m)) !=
                          std::string_view::npos;
    EXPECT_EQ(charset_has(set, m) != 0, expected) << m;
  }
}

TEST(PointTypeCode, ComparesWholeEntriesOnly) {
  // Entries are three characters wide and the result is the offset of the match: ne is the third
  // entry, so 2 * 3 = 6. No match gives the table length, 18.
  constexpr std::string_view table = "sombp ne maetaebae";
  EXPECT_EQ(point_type_code(table, "som"), 0);
  EXPECT_EQ(point_type_code(table, "ne "), 6);
  EXPECT_EQ(point_type_code(table, "bae"), 15);
  EXPECT_EQ(point_type_code(table, "xyz"), 18);
  EXPECT_EQ(point_type_code(table, "mbp"), 18);  // only across an entry boundary
  EXPECT_EQ(point_type_code(table, "NE "), 18);  // case matters
  EXPECT_EQ(point_type_code(table, "ne x"), 6);  // three characters are compared
}

}  // namespace
}  // namespace arborix
