#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace arborix {
namespace {

std::vector<std::string> all_lines(LineReader& reader) {
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read(line)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  LineReader reader{std::string_view(text)};
  return all_lines(reader);
}

TEST(LineReader, SplitsLinesAndDropsTheirEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines_of(""), Lines{});
  EXPECT_EQ(lines_of("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\nb\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(lines_of("\n\n"), (Lines{"", ""}));
  // The last line counts even without a line end.
  EXPECT_EQ(lines_of("a\nlast"), (Lines{"a", "last"}));
  // A carriage return elsewhere is data.
  EXPECT_EQ(lines_of("a\rb\n"), (Lines{"a\rb"}));
  EXPECT_EQ(lines_of(std::string("a\0b\n", 4)), (Lines{std::string("a\0b", 3)}));
}

TEST(LineReader, ReadsStreamsWithLinesLongerThanItsBuffer) {
  std::string text;
  const std::string long_line(300000, 'x');
  text += "first\r\n" + long_line + "\nmiddle\n" + long_line + "y";
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  const auto lines = all_lines(reader);
  std::fclose(stream);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], long_line);
  EXPECT_EQ(lines[2], "middle");
  EXPECT_EQ(lines[3], long_line + "y");
  EXPECT_FALSE(reader.failed());
}

TEST(LineReader, ReportsAReadError) {
  std::FILE* stream = std::fopen("/", "r");  // a directory opens but cannot be read
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  std::string_view line;
  EXPECT_FALSE(reader.read(line));
  EXPECT_TRUE(reader.failed());
  std::fclose(stream);
}

}  // namespace
}  // namespace arborix
