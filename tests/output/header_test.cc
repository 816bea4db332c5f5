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

// A '/' cancels the '*' kept last: pairs that a removal brings together go too, and a
// run of '*' waits for what follows it.
TEST(HeaderComment, CommentEndsRemovedUntilNoneIsLeft) {
  struct Case {
    std::string_view text;
    std::string_view kept;
  };
  for (const Case c : {Case{"", ""}, Case{"*/", ""}, Case{"**//", ""}, Case{"a*b/c", "a*b/c"},
                       Case{"***/x", "**x"}, Case{"*/*/", ""}, Case{"/*", "/*"}, Case{"a**", "a**"},
                       Case{std::string_view("*\0/", 3), std::string_view("*\0/", 3)},
                       Case{"*****************//", "***************"}}) {
    EXPECT_EQ(without_comment_ends(c.text), c.kept) << c.text;
  }
}

}  // namespace
}  // namespace arborix
