#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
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

// A UTF-8 byte-order mark at the very start is skipped, from memory and from a stream alike,
// and the input kept for a second look starts after it; anywhere else, or cut short, it is
// data.
TEST(LineReader, SkipsAByteOrderMarkAtTheStartOnly) {
  using Lines = std::vector<std::string>;
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {bom + "1 1 0 0 0 1 -1\nnext\n", {"1 1 0 0 0 1 -1", "next"}},
      {bom, {}},
      {bom + bom + "a\n", {bom + "a"}},
      {"a\n" + bom + "b\n", {"a", bom + "b"}},
      {"\xEF\xBB"
       "a\n",
       {"\xEF\xBB"
        "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_of(c.text), c.lines);
    std::string text = c.text;
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream);
    reader.keep_input();
    std::string_view first;
    EXPECT_EQ(reader.read(first), !c.lines.empty());
    if (c.text.starts_with(bom + "1")) {
      EXPECT_TRUE(reader.kept().starts_with("1 1"));
    }
    reader.replay();
    EXPECT_EQ(all_lines(reader), c.lines);
    std::fclose(stream);
  }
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

// Lines of every length, some ending in CR LF, over many buffer refills: every line end falls
// somewhere in a read, the CR of a CR LF sometimes in one read and its LF in the next.
TEST(LineReader, ReadsManyLinesAcrossRefillsAsFromMemory) {
  std::mt19937 random(41);
  for (bool final_newline : {true, false}) {
    std::vector<std::string> expected;
    std::string text;
    while (text.size() < 3'000'000) {
      const std::size_t length = random() % 8 == 0 ? random() % 5000 : random() % 120;
      std::string line(length, 'a');
      for (char& c : line) c = static_cast<char>('a' + random() % 26);
      // A CR inside a line is data; at its end it would be the CR of a CR LF.
      if (line.size() > 1 && random() % 20 == 0) line[random() % (line.size() - 1)] = '\r';
      expected.push_back(line);
      text += line + (random() % 3 == 0 ? "\r\n" : "\n");
    }
    if (!final_newline) {
      expected.push_back("last line");
      text += "last line";
    }
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(stream, nullptr);
    LineReader reader(stream);
    const auto lines = all_lines(reader);
    std::fclose(stream);
    EXPECT_FALSE(reader.failed());
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
    EXPECT_EQ(lines_of(text), expected);
  }
}

// A CR LF whose CR ends a read and whose LF starts the next, for reads of any power of two.
TEST(LineReader, JoinsACrLfSplitBetweenReads) {
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t boundary = 1 << 10; boundary <= 1 << 21; boundary *= 2) {
    const std::size_t length = boundary - 1 - text.size() % boundary;
    expected.push_back(std::string(length, 'x'));
    text += expected.back() + "\r\n";
  }
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  EXPECT_EQ(all_lines(reader), expected);
  std::fclose(stream);
}

TEST(LineReader, ReportsAReadError) {
  std::FILE* stream = std::fopen("/", "r");  // a directory opens but cannot be read
  ASSERT_NE(stream, nullptr);
  LineReader reader(stream);
  std::string_view line;
  EXPECT_FALSE(reader.read(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.error_number(), EISDIR);
  EXPECT_FALSE(reader.read(line));
  std::fclose(stream);
}

}  // namespace
}  // namespace arborix
