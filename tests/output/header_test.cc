#include "output/header.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace arborix {
namespace {

TEST(HeaderComment, NoTextOfTheUserEndsTheCommentEarly) {
  Neuron neuron;
  preset_neuron(neuron);
  neuron.input_name = "cells*/ca1.qmx";
  neuron.label = "left */ cell **//";
  neuron.description = "traced by */ hand\n";
  neuron.time_stamp = "Thu Jan  1 00:00:00 1970\n";
  const std::string header =
      testing::capture_stream([&](std::FILE* out) { write_header_comment(out, neuron); });
  EXPECT_EQ(header.find("*/"), header.size() - 3) << header;  // the comment's own end
  EXPECT_NE(header.find("\ncellsca1.qmx left  cell  translated Thu Jan  1 00:00:00 1970 by"),
            std::string::npos)
      << header;
  EXPECT_EQ(neuron.input_name, "cells*/ca1.qmx");  // messages still name the file as given
}

}  // namespace
}  // namespace arborix
