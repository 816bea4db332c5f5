#include "output/header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace arborix {
namespace {

TEST(HeaderComment, NoTextOfTheUserEndsTheCommentEarly) {
  Morphology neuron;
  Model model;
  Options options;
  neuron.input_name = "cells*/ca1.qmx";
  options.label = "left */ cell **//";
  neuron.description = "traced by */ hand\n";
  model.time_stamp = "Thu Jan  1 00:00:00 1970\n";
  const std::string header = testing::capture_stream(
      [&](std::FILE* out) { write_header_comment(out, neuron, model, options); });
  EXPECT_EQ(header.find("*/"), header.size() - 3) << header;  // the comment's own end
  EXPECT_NE(header.find("\ncellsca1.qmx left  cell  translated Thu Jan  1 00:00:00 1970 by"),
            std::string::npos)
      << header;
  EXPECT_EQ(neuron.input_name, "cells*/ca1.qmx");  // messages still name the file as given
  EXPECT_EQ(neuron.description, "traced by */ hand\n");
}

// The line after the soma's dimensions: how many 3-D points, how a modern reader built
// them or that they are a stand-in, and what the input's outline or soma points were.
TEST(HeaderComment, SomaPointLine) {
  struct Case {
    int points;
    std::string note;
    bool stand_in;
    int outline_points;
    int first, last;
    std::string line;
  };
  for (const Case& c : {
           Case{3, "", false, 0, 1, 3, "      3 three-D points numbered 1-3\n"},
           Case{12, "", false, 14, 5, 18,
                "      12 three-D points; 14 outline points numbered 5-18\n"},
           Case{3, "from 1 soma point", false, 0, 0, 0,
                "      3 three-D points from 1 soma point\n"},
           Case{9, "from 1 soma contour", false, 14, 0, 0,
                "      9 three-D points from 1 soma contour; 14 outline points\n"},
           Case{2, "from 2 soma contours", false, 0, 0, 0,
                "      2 three-D points from 2 soma contours\n"},
           Case{2, "", true, 0, 0, 0, "      2 three-D points of a stand-in soma\n"},
           // The soma point numbered 1 was replaced; an outline stays described.
           Case{2, "", true, 0, 1, 1, "      2 three-D points of a stand-in soma\n"},
           Case{2, "", true, 2, 7, 8,
                "      2 three-D points of a stand-in soma; 2 outline points numbered 7-8\n"},
           Case{2, "from */ nowhere", false, 0, 0, 0, "      2 three-D points from  nowhere\n"},
       }) {
    Morphology neuron;
    neuron.soma_points.resize(static_cast<std::size_t>(c.points));
    neuron.soma_note = c.note;
    neuron.soma_stand_in = c.stand_in;
    neuron.n_outline_points = c.outline_points;
    neuron.soma_first = c.first;
    neuron.soma_last = c.last;
    const std::string summary = testing::capture_stream(
        [&](std::FILE* out) { write_summary(out, neuron, Model{}, Options{}); });
    const std::size_t start = summary.find("um2\n") + 4;
    EXPECT_EQ(summary.substr(start, c.line.size()), c.line) << c.line;
  }
}

// A '/' cancels the '*' kept last: pairs that a removal brings together go too, and a
// run of '*' waits for what follows it.
TEST(HeaderComment, CommentEndsRemovedUntilNoneIsLeft) {
  struct Case {
    std::string_view text;
    std::string_view kept;
  };
  for (const Case c : {Case{"", ""}, Case{"*/", ""}, Case{"**//", ""}, Case{"a*b/c", "a*b/c"},
                       Case{"***/x", "**x"}, Case{"*/*/", ""}, Case{"/*", "/*"}, Case{"a**", "a**"},
                       Case{std::string_view("*\0/", 3), "*\\x00/"},
                       Case{"*****************//", "***************"}}) {
    EXPECT_EQ(header_text(c.text), c.kept) << c.text;
  }
}

// KALVEN stops reading at these four bytes, even in a comment: none reaches the header, and
// every other byte stays as it is.
TEST(HeaderComment, BytesThatEndKalvensReadingAreWrittenAsEscapes) {
  using namespace std::string_literals;
  EXPECT_EQ(header_text("a\0b\x04"
                        "c\x1a"
                        "d\xff"s),
            "a\\x00b\\x04c\\x1Ad\\xFF");
  EXPECT_EQ(header_text("\x01\x1b\xfe\x7f\t"), "\x01\x1b\xfe\x7f\t");
  EXPECT_EQ(header_text("*\x1a/"), "*\\x1A/");  // no comment end made
  Morphology neuron;
  neuron.input_name = "cell\x1a.swc";
  neuron.description = "traced\0by\xff hand\n"s;
  Options options;
  options.label = "slice\x04";
  const std::string summary = testing::capture_stream(
      [&](std::FILE* out) { write_summary(out, neuron, Model{}, options); });
  EXPECT_TRUE(summary.starts_with("cell\\x1A.swc slice\\x04 translated")) << summary;
  EXPECT_TRUE(summary.ends_with("traced\\x00by\\xFF hand\n")) << summary;
}

}  // namespace
}  // namespace arborix
