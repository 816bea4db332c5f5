// ASC input of any size: nesting 100,000 deep on a small stack, a line of any length, forms
// longer than a block of the input, and trees that match the SWC reader's on large cells.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "output/swc_writer.h"
#include "readers/read_morphology.h"
#include "support/asc_read.h"
#include "support/test_support.h"

namespace arborix {
namespace {

using testing::point_counts;
using testing::Read;
using testing::read_text;
using testing::tips;
using testing::total_length;

// Runs fn on a thread whose stack holds 512 KiB: a parse that took a frame for each level of
// 100,000 would overflow it.
void on_small_stack(const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int created =
      pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0);
  pthread_join(thread, nullptr);
}

TEST(AscReader, SplitsNestedAHundredThousandDeep) {
  constexpr int kDepth = 100000;
  std::string text = "( (Dendrite)\n(0 0 0 1)\n";
  for (int i = 1; i <= kDepth; ++i) {
    const std::string x = std::to_string(i);
    text += "(\n(" + x + " 1 0 1)\n|\n(" + x + " 0 0 1)\n";
  }
  for (int i = 0; i <= kDepth; ++i) text += ")\n";
  on_small_stack([&] {
    const Read read = read_text(text);
    ASSERT_EQ(read.error, "");
    const SwcNeurite& n = read.cell.neurites.at(0);
    ASSERT_EQ(n.points.size(), 2u * kDepth + 1);
    int depth = 0;
    for (int i = static_cast<int>(n.points.size()) - 1; n.points[i].parent >= 0;
         i = n.points[i].parent) {
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(tips(read.cell), kDepth + 1);
  });
}

TEST(AscReader, MetadataNestedAHundredThousandDeep) {
  constexpr int kDepth = 100000;
  std::string open;
  for (int i = 0; i < kDepth; ++i) open += "(Foo\n";
  on_small_stack([&] {
    const Read read = read_text(open + std::string(kDepth, ')') + "\n((0 0 0 1) (1 0 0 1))\n");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.cell.neurites.size(), 1u);
    // Left open, the innermost list is the one named.
    EXPECT_EQ(read_text(open).error,
              "cell.asc: '(' opened in line 100000 is not closed at the end of the file\n");
  });
}

TEST(AscReader, ALineOfAnyLength) {
  constexpr int kPoints = 200000;
  std::string line = "( (Axon)";
  for (int i = 0; i < kPoints; ++i) line += " (" + std::to_string(i) + " 0 0 1)";
  const Read read = read_text(line + ")\n( (Dendrite) (0 0 0 1) (0 1 0 1) (0 2 x 1))");
  EXPECT_EQ(read.error, "cell.asc: invalid number 'x' in a point in line 2\n");
  const Read whole = read_text(line + ")");
  ASSERT_EQ(whole.error, "");
  EXPECT_EQ(whole.cell.neurites.at(0).points.size(), static_cast<std::size_t>(kPoints));
  EXPECT_DOUBLE_EQ(total_length(whole.cell), kPoints - 1);
}

// The trees of a morphology walked along their links (neither the store's order nor the point
// numbers are any part of them), with their types and counts; or the error.
std::string trees_text(const std::function<Morphology(const ReadContext&)>& read) {
  CollectedWarnings warnings;
  const ReadContext context{"cell.asc", false, nullptr, &warnings, {}};
  std::string text;
  const auto point_text = [](const TreePoint& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + " d" +
           std::to_string(p.diam) + " l" + std::to_string(p.length) + (p.spine ? " spine" : "") +
           (p.copy ? " copy" : "");
  };
  try {
    const Morphology m = read(context);
    for (const NeuriteType type : m.neurite_types) text += std::string(name_of(type)) + " ";
    text += "\n" + std::to_string(m.n_tree_points) + " points, " + std::to_string(m.n_branches) +
            " ends\n";
    for (const TreePoint* root = m.trees; root != nullptr; root = root->branch) {
      std::vector<std::pair<const TreePoint*, std::string>> pending{{root, "root"}};
      while (!pending.empty()) {
        const auto [p, how] = pending.back();
        pending.pop_back();
        text += how + " " + point_text(*p) + "\n";
        if (p->parent != nullptr && p->branch != nullptr) {
          EXPECT_EQ(p->branch->parent, p);
          pending.emplace_back(p->branch, "  branch");
        }
        if (p->child != nullptr) {
          EXPECT_EQ(p->child->parent, p);
          pending.emplace_back(p->child, "  child");
        }
      }
    }
  } catch (const RunError& error) {
    text = error.message;
  }
  return text;
}

// The ASC reader builds its trees while it reads, and a point learns how many continuations it
// has only as they come; the SWC reader knows the count of each point ahead. The same cell
// written as SWC reads back as the same trees, copies in the same places, for every fixture,
// the corpus and the shapes of splits.
TEST(AscReader, BuildsTheTreesThatTheSwcReaderBuildsWhenItKnowsTheCountsAhead) {
  std::vector<std::string> texts;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ARBORIX_TEST_DATA) + "/asc")) {
    texts.push_back(testing::read_file(entry.path().string()));
  }
  if (const std::filesystem::path corpus = testing::corpus_folder("asc"); !corpus.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      texts.push_back(testing::read_file(entry.path().string()));
    }
  }
  // A root and an inner point with one to five continuations, some of them repeating the
  // branch point (or only that), some nested in a split of such a repetition.
  for (int n = 1; n <= 5; ++n) {
    std::string root = "( (Axon) (0 0 0 2) (";
    std::string inner = "( (0 0 0 2) (1 0 0 -2) (";
    for (int k = 0; k < n; ++k) {
      const std::string x = std::to_string(k + 2);
      root += std::string(k > 0 ? " | " : "") + "(" + x + " 1 0 1) (" + x + " 2 0 1)";
      inner += std::string(k > 0 ? " | " : "") + (k % 2 == 1 ? "(1 0 0 3) " : "") + "(" + x +
               " 1 0 1)" + (k == 2 ? " Normal" : "");
    }
    texts.push_back(root + "))\n");
    texts.push_back(inner + "))\n");
  }
  texts.push_back(
      "((0 0 0 1)) ; one point: left out\n"
      "((0 0 0 1) ((0 0 0 1) | (0 0 0 1))) ; only repetitions\n"
      "((0 0 0 1) (1 0 0 1) ((1 0 0 1) | (1 0 0 2))) ; an end point after all\n"
      "((0 0 0 1) (1 0 0 1) ((1 0 0 1) ((2 0 0 1) | (3 0 0 1) | (4 0 0 1)) | (5 0 0 1)))\n"
      "((0 0 0 1) ((0 0 0 1) ((1 0 0 1) | (2 0 0 1)) | (3 0 0 1) | (4 0 0 1)) (Apical))\n"
      "((7 0 0 1) ((8 0 0 1) | (9 0 0 1)) Normal)\n");
  texts.push_back("((0 0 0 1) (1 0 0 1) (\n");  // and a failure
  for (const std::string& text : texts) {
    std::string swc;
    const std::string trees = trees_text([&](const ReadContext& context) {
      LineReader input(text);
      Morphology m = read_asc(input, 0, context);
      const SwcCell cell = swc_cell_of(m);
      write_swc(swc, {"cell.asc", "Neurolucida ASC", "", cell.soma, cell.neurites});
      return m;
    });
    if (swc.empty()) continue;  // a failure
    EXPECT_EQ(trees_text([&](const ReadContext& context) {
                LineReader input(swc);
                return read_swc(input, 0, context);
              }),
              trees)
        << text.substr(0, 300);
  }
}

// The input is read a block of lines at a time: a description, a string or the look-ahead
// into a form longer than any block reads as a short one does, and the lines after it are
// counted right. Each text has a value V in its last point: read with 0, then with x.
TEST(AscReader, ConstructsLongerThanABlockOfTheInput) {
  constexpr int kLines = 6000;  // of about 60 bytes: several blocks
  const std::string filler = std::string(56, 'f') + "\n";
  std::string long_string;
  std::string long_form;
  std::string comments;
  std::string short_strings;  // one in two line ends lies in a string, as may a block's end
  for (int i = 0; i < kLines; ++i) {
    short_strings += i % 2 == 0 ? "(Description \"s" + std::to_string(i) + "\n" : "t\")\n";
    long_string += filler;
    long_form += "  (Bar " + std::to_string(i) + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17)\n";
    comments += "; " + filler;
  }
  const std::string tree = "( (Axon) (0 0 0 1) (1 0 0 1)\n (2 V 0 1))\n";
  struct Case {
    std::string what;
    std::string text;
    int error_line;  // of the x
    std::size_t points;
    std::string description;
    std::string warnings;
  };
  const std::vector<Case> cases{
      {"description", comments + tree, kLines + 2, 3, comments, ""},
      {"string", "(Description \"" + long_string + "\")\n" + tree, kLines + 3, 3, "", ""},
      {"short strings", short_strings + tree, kLines + 2, 3, "", ""},
      {"text annotation", "( (Font\n" + long_form + ") (1 2 3) \"text\" )\n" + tree, kLines + 4, 3,
       "", ""},
      {"look-ahead into a tree",
       "( (Dot (Name \"m\")\n" + long_form + ") (Axon) (0 0 0 1)\n (1 V 0 1))\n", kLines + 3, 2, "",
       "arborix: WARNING: cell.asc: 1 marker set skipped in line 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    const std::size_t value = text.rfind('V');
    text[value] = 'x';
    EXPECT_EQ(read_text(text).error, "cell.asc: invalid number 'x' in a point in line " +
                                         std::to_string(c.error_line) + "\n");
    text[value] = '0';
    const Read read = read_text(text);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(point_counts(read.cell), std::vector<std::size_t>{c.points});
    EXPECT_EQ(read.cell.description, c.description);
    EXPECT_EQ(read.warnings, c.warnings);
  }
  EXPECT_EQ(read_text(comments + "(Description \"" + long_string).error,
            "cell.asc: '\"' opened in line " + std::to_string(kLines + 1) +
                " is not closed at the end of the file\n");
}

}  // namespace
}  // namespace arborix
