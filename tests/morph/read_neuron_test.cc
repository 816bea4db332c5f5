/*
 * Checks how a listing is read around its points: finding the header, keeping the description
 * lines above it, counting lines for error messages and warning about too few soma points.
 */
#include "morph/read_neuron.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace arborix {
namespace {

constexpr std::string_view kQmxHeader =
    " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment";

TEST(ReadNeuron, WithoutHeaderNamesTheLineAfterTheLast) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The reported number is one more than the lines read, and an unterminated last line counts:
  // both forms of a, b, c give 4. A header cut short is not accepted.
  for (const Case& c : {Case{"", "read_neuron: error reading stdin at line 1\n"},
                        Case{"a\nb\nc\n", "read_neuron: error reading stdin at line 4\n"},
                        Case{"a\nb\nc", "read_neuron: error reading stdin at line 4\n"},
                        Case{" */\n", "read_neuron: error reading stdin at line 2\n"},
                        Case{" Point  Type\n", "read_neuron: error reading stdin at line 2\n"}}) {
    Neuron neuron;
    std::string errors;
    EXPECT_EQ(testing::load(neuron, c.text, &errors, "stdin"), 1);
    EXPECT_EQ(errors, c.message) << c.text;
  }
}

TEST(ReadNeuron, KeepsDescriptionLinesWithBareLineEnds) {
  Neuron neuron;
  std::string errors;
  // The carriage return is dropped, and extra text after the header's columns does not keep the
  // line from being recognized.
  const std::string text = "first line\r\nsecond */ line\n" + std::string(kQmxHeader) +
                           " and more\n    1   MTO          0       0       0       1\n";
  EXPECT_EQ(testing::load(neuron, text, &errors), 0);
  EXPECT_EQ(neuron.description, "first line\nsecond */ line\n");
  EXPECT_EQ(neuron.input_syntax, 0);
}

TEST(ReadNeuron, HeaderOnTheFirstLineLeavesNoDescription) {
  Neuron neuron;
  // Set beforehand to show that loading clears what the neuron held.
  neuron.description = "stale";
  EXPECT_EQ(testing::load(neuron,
                          std::string(kQmxHeader) + "\n    1   MTO          0       0       0       1\n"),
            0);
  EXPECT_EQ(neuron.description, "");
}

TEST(ReadNeuron, ErrorLinesCountTheDescription) {
  Neuron neuron;
  std::string errors;
  EXPECT_EQ(testing::load(neuron, "one\ntwo\n" + std::string(kQmxHeader) + "\n    1    CP\n",
                          &errors),
            1);
  EXPECT_EQ(errors, "cell: invalid point type  CP in line 4\n");
}

TEST(ReadNeuron, WarnsWhenTheSomaHasFewerThanTwoPoints) {
  Neuron neuron;
  std::string errors;
  // A root alone supplies no soma point. That brings a warning and not an error: loading returns 0
  // and the soma sizes are 0.
  EXPECT_EQ(testing::load(neuron, std::string(kQmxHeader) +
                                      "\n    1   MTO          0       0       0       1\n",
                          &errors),
            0);
  EXPECT_EQ(errors, "arborix: WARNING: not enough soma points\n");
  EXPECT_EQ(neuron.soma_diam, 0);
  EXPECT_EQ(neuron.soma_length, 0);
  EXPECT_EQ(neuron.soma_area, 0);
}

}  // namespace
}  // namespace arborix
