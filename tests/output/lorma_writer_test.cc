/*
 * Compares the text of write_lorma with exact expected strings, for a soma of fixed size and
 * interval lists that a test fills by hand. The fixture's body() writes the file, checks that the
 * header comment opens it and returns the rest; procedure() cuts the statements of one procedure
 * out of that. Both write the file anew from the current options and lists, so a test sets these
 * first and then asks for text.
 */
#include "output/lorma_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "output/header.h"
#include "support/test_support.h"
#include "translate/translate.h"

namespace arborix {
namespace {

// The leading newlines belong to the rule: one empty line separates it from the header or from the
// closing brace above.
const std::string kRule =
    "\n\n/*----------------------------------------------------------------*/\n";

class LormaWriter : public ::testing::Test {
 protected:
  // The soma sizes return in geometry() as diam[0] = 20 and dx[0] = 30. ra stays at its default
  // here, which the first test expects to be 75.
  LormaWriter() {
    options.output_syntax = OutputSyntax::lorma;
    model.time_stamp = "Thu Jan  1 00:00:00 1970\n";
    neuron.soma_diam = 20;
    neuron.soma_length = 30;
  }

  // Everything after the header comment, which must open the file.
  std::string body() {
    const std::string header = testing::capture_stream(
        [&](std::FILE* out) { write_header_comment(out, neuron, model, options); });
    // The return value is checked inside the lambda, so a test that only asks for text also
    // requires the writer to return 0.
    const std::string file = testing::capture_stream(
        [&](std::FILE* out) { EXPECT_EQ(write_lorma(out, neuron, model, options), 0); });
    EXPECT_EQ(file.substr(0, header.size()), header);
    return file.substr(header.size());
  }

  // The statements of procedure `name` (such as "init_dx_0").
  std::string procedure(const std::string& name) {
    const std::string text = body();
    // The parentheses are part of the search, so that init_dx_1 does not match the start of
    // init_dx_10.
    const std::size_t head = text.find("proc " + name + "()");
    // A marker instead of a failure lets a test assert that a procedure is absent.
    if (head == std::string::npos) return "(no " + name + ")";
    const std::size_t start = text.find("\n\n", head) + 2;
    // The search starts one character early because an empty procedure has its closing brace right
    // at `start`; the newline before it then matches and the length is 0. Otherwise the + 1 keeps
    // the newline that ends the last statement.
    return text.substr(start, text.find("\n}\n", start - 1) + 1 - start);
  }

  Morphology neuron;
  Model model;
  Options options;
  // Refers into `model`, which must be declared before it; what a test puts here is what the
  // writer gets.
  LormaLists& lists = model.lorma;
};

TEST_F(LormaWriter, EmptyTablesStillWriteEveryProcedure) {
  EXPECT_EQ(body(), kRule +
                        "proc init_topology_0() {\n\n"
                        "    fcbs(0)\n"
                        "}\n" +
                        kRule +
                        "proc init_dx_0() { local i\n\n"
                        "}\n" +
                        kRule +
                        "proc init_diam_0() { local i\n\n"
                        "}\n" +
                        kRule +
                        "proc geometry() {\n\n"
                        "    init_topology_0()\n\n"
                        "    init_dx_0()\n\n"
                        "    init_diam_0()\n\n"
                        "\t\t\t\t\t/* cylindrical soma geometry */\n"
                        "    diam[0] = 20\n"
                        "    dx[0]   = 30\n"
                        "    ra      = 75\n"
                        "    farea(3)\n"
                        "    area[0] = PI*diam[0]*dx[0]\n"
                        "    fcbs()\n\n"
                        "}\n\n");
}

// The multi syntax puts [type] before the index and turns the plain ra into ra[type]. The topology
// calls stay as they are.
TEST_F(LormaWriter, MultiSuffixesEveryArrayName) {
  options.output_syntax = OutputSyntax::multi;
  options.ra = 100;
  lists.fcbs_args = {{1, 6, 0}};
  lists.dx_intervals = {{1, 3, 25}, {4, 5, 10}, {6, 6, 4}};
  lists.diam_intervals = {{1, 2, 2, 1}, {3, 5, 1.5, 1.5}, {6, 6, 1, 1}};
  EXPECT_EQ(body(), kRule +
                        "proc init_topology_0() {\n\n"
                        "    fcbs(0)\n"
                        "    fcbs(1, 6, 0)\n"
                        "}\n" +
                        kRule +
                        "proc init_dx_0() { local i\n\n"
                        "    for (i=1; i<=3; i=i+1)\t{ dx[type][i] = 25 }\n"
                        "    dx[type][4] = 10\n"
                        "    dx[type][5] = 10\n"
                        "    dx[type][6] = 4\n"
                        "}\n" +
                        kRule +
                        "proc init_diam_0() { local i\n\n"
                        "    diam[type][1] = 2\n"
                        "    diam[type][2] = 1\n"
                        "    for (i=3; i<=5; i=i+1)\t{ diam[type][i] = 1.5 }\n"
                        "    diam[type][6] = 1\n"
                        "}\n" +
                        kRule +
                        "proc geometry() {\n\n"
                        "    init_topology_0()\n\n"
                        "    init_dx_0()\n\n"
                        "    init_diam_0()\n\n"
                        "\t\t\t\t\t/* cylindrical soma geometry */\n"
                        "    diam[type][0] = 20\n"
                        "    dx[type][0]   = 30\n"
                        "    ra[type]      = 100\n"
                        "    farea(3)\n"
                        "    area[type][0] = PI*diam[type][0]*dx[type][0]\n"
                        "    fcbs()\n\n"
                        "}\n\n");
}

// Three or more indices become a loop, one or two become plain assignments. Neighbouring intervals
// of equal value are not merged, and values have six significant digits.
TEST_F(LormaWriter, DxStatementByIntervalCount) {
  lists.dx_intervals = {{1, 4, 25}, {5, 6, 25}, {7, 7, 25}, {8, 9, 0.333333333}};
  EXPECT_EQ(procedure("init_dx_0"),
            "    for (i=1; i<=4; i=i+1)\t{ dx[i] = 25 }\n"
            "    dx[5] = 25\n"
            "    dx[6] = 25\n"
            "    dx[7] = 25\n"
            "    dx[8] = 0.333333\n"
            "    dx[9] = 0.333333\n");
}

// From three indices on, the slope is the difference of the ends over the steps: (2.25 - 3.75) /
// (4 - 1) = -0.5, with its sign written as the operator. Equal ends drop the slope term. Two
// indices take the two end values, and a single one takes their mean, (1 + 2) / 2 = 1.5.
TEST_F(LormaWriter, DiamStatementByIntervalCountAndSlope) {
  lists.diam_intervals = {
      {1, 4, 3.75, 2.25}, {5, 8, 1, 2.5}, {9, 9, 1, 2}, {10, 11, 1, 2}, {12, 15, 2, 2}};
  EXPECT_EQ(procedure("init_diam_0"),
            "    for (i=1; i<=4; i=i+1)\t{ diam[i] = 3.75 - 0.5*(i-1) }\n"
            "    for (i=5; i<=8; i=i+1)\t{ diam[i] = 1 + 0.5*(i-5) }\n"
            "    diam[9] = 1.5\n"
            "    diam[10] = 1\n"
            "    diam[11] = 2\n"
            "    for (i=12; i<=15; i=i+1)\t{ diam[i] = 2 }\n");
}

// With the leading fcbs(0), 997 entries make 998 statements. Entry 998 therefore opens a second
// procedure, which has no fcbs(0) of its own, and geometry() must call both in order.
TEST_F(LormaWriter, TopologyProceduresHold997Entries) {
  std::string first = "    fcbs(0)\n";
  for (int k = 1; k <= 998; ++k) {
    lists.fcbs_args.push_back({k, k, k - 1});
    if (k <= 997)
      first += "    fcbs(" + std::to_string(k) + ", " + std::to_string(k) + ", " +
               std::to_string(k - 1) + ")\n";
  }
  EXPECT_EQ(procedure("init_topology_0"), first);
  EXPECT_EQ(procedure("init_topology_1"), "    fcbs(998, 998, 997)\n");
  EXPECT_EQ(procedure("init_topology_2"), "(no init_topology_2)");
  EXPECT_NE(body().find("    init_topology_0()\n\n    init_topology_1()\n\n    init_dx_0()\n\n"),
            std::string::npos);
}

TEST_F(LormaWriter, DxAndDiamProceduresSplitAt998Statements) {
  // Entries are numbered by their position; `pairs` lists the positions written as two
  // assignments. The first entry of procedure 1 is the one expected there.
  struct Case {
    int entries;
    std::vector<int> pairs;
    // Zero means that no procedure 1 is expected.
    int first_in_next;
  };
  const Case cases[] = {
      {998, {}, 0},        // 998 statements fill procedure 0 exactly
      {999, {}, 999},      // the 999th entry opens procedure 1
      {998, {997}, 998},   // 996 + 2 = 998: the next entry waits
      {999, {998}, 999},   // 997 + 2 = 999 statements: a pair may overshoot
      {999, {1, 2}, 997},  // two pairs: 996 entries make 998 statements
  };
  for (const Case& c : cases) {
    lists = {};
    // `k` counts entries while `index` counts array elements, and a pair uses up two of these. The
    // value written is `k`, so a line shows its entry however far the pairs have shifted the
    // index.
    for (int k = 1, index = 1; k <= c.entries; ++k) {
      const bool pair = std::find(c.pairs.begin(), c.pairs.end(), k) != c.pairs.end();
      lists.dx_intervals.push_back({index, index + (pair ? 1 : 0), double(k)});
      lists.diam_intervals.push_back({index, index + (pair ? 1 : 0), double(k), double(k)});
      index += pair ? 2 : 1;
    }
    for (const std::string kind : {"dx", "diam"}) {
      const std::string next = procedure("init_" + kind + "_1");
      if (c.first_in_next == 0) {
        EXPECT_EQ(next, "(no init_" + kind + "_1)") << c.entries;
        continue;
      }
      const std::string value = " = " + std::to_string(c.first_in_next) + "\n";
      EXPECT_EQ(next.substr(0, next.find('\n') + 1).ends_with(value), true)
          << kind << " " << c.entries << ": " << next.substr(0, 40);
      EXPECT_EQ(procedure("init_" + kind + "_2"), "(no init_" + kind + "_2)");
      const std::string first = procedure("init_" + kind + "_0");
      // Procedure 0 must end with the entry just before the one that opens procedure 1, so nothing
      // is lost or repeated at the split.
      const std::string last_line = " = " + std::to_string(c.first_in_next - 1) + "\n";
      EXPECT_TRUE(first.ends_with(last_line)) << kind << " " << c.entries;
    }
  }
}

TEST_F(LormaWriter, FailedWriteGives16) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Writes to /dev/full fail for lack of space. Without a buffer the error arises during
  // write_lorma and not first at fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(write_lorma(full, neuron, model, options), 16);
  std::fclose(full);
}

}  // namespace
}  // namespace arborix
