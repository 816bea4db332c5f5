/*
 * Pins down the text the picture writers produce, from single numbers and escaped strings through
 * path data to a whole document, and then the helpers that choose scale bars, line widths and
 * decimals. Short outputs are compared character by character. Long paths are read back with the
 * scanner from svg_scan.h, which adds up the relative steps, and compared as points. Random input
 * comes from generators with fixed seeds, so a failing run can be repeated.
 */
#include "picture/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "picture/figure_parts.h"
#include "picture/svg_scan.h"

namespace arborix {
namespace {

// The function under test appends to a string, so it is given an empty one and the result is its
// output alone.
std::string fixed(double value, int decimals) {
  std::string out;
  append_fixed(out, value, decimals);
  return out;
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

TEST(SvgNumbers, RoundedToFixedDecimalsWithoutTrailingZerosOrNegativeZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // 0.125 and 2.5 are exact in binary and so true ties, which must go away from zero, to 0.13 and
  // 3. The negative values that round to nothing must lose their sign too, since "-0" would be a
  // wasted byte.
  const Case cases[] = {
      {1.5, 2, "1.5"},
      {2.0, 2, "2"},
      {0.0, 2, "0"},
      {-0.0, 2, "0"},
      {-0.004, 2, "0"},
      {-0.005, 2, "-0.01"},  // half away from zero
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {1234.5678, 2, "1234.57"},
      {-12.3, 2, "-12.3"},
      {0.05, 2, "0.05"},
      {-0.05, 2, "-0.05"},
      {99.999, 2, "100"},
      {2.5, 0, "3"},
      {0.1, 0, "0"},
      {7.0, 9, "7"},
      {1e-9, 9, "0.000000001"},
      {123.456789, 4, "123.4568"},
      {5.0, -3, "5"},
      {1.25, 12, "1.25"},  // decimals outside 0..9 are clamped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.value << " at " << c.decimals;
  }
}

TEST(SvgNumbers, NonFiniteCountsAsZeroAndHugeValuesAreClamped) {
  // "nan" and "inf" are not numbers in SVG, so a plain 0 stands in for them. Huge finite values
  // stop at 1e13 with their sign kept.
  EXPECT_EQ(fixed(std::numeric_limits<double>::quiet_NaN(), 2), "0");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "0");
  EXPECT_EQ(fixed(1e300, 2), "10000000000000");
  EXPECT_EQ(fixed(-1e300, 2), "-10000000000000");
}

TEST(SvgNumbers, AgreeWithPrintfAwayFromTies) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> value(-5000.0, 5000.0);
  for (int i = 0; i < 20000; ++i) {
    const double v = value(rng);
    // printf may round an exact tie to the even digit, where append_fixed goes away from zero, so
    // values this close to one are left out: 0.125 * 100 has the fraction 0.5 and is skipped.
    if (std::abs(std::fmod(std::abs(v) * 100, 1.0) - 0.5) < 1e-6) continue;  // a tie
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string expected = text;
    // Brings printf's text into the short form: "-12.30" becomes "-12.3". The loop ends once the
    // point is gone, so "100.00" becomes "100" and not "1".
    while (expected.find('.') != std::string::npos &&
           (expected.back() == '0' || expected.back() == '.')) {
      const bool point = expected.back() == '.';
      expected.pop_back();
      if (point) break;
    }
    // A value such as -0.004 prints as "-0.00" and is "-0" by now.
    if (expected == "-0") expected = "0";
    ASSERT_EQ(fixed(v, 2), expected) << v;
  }
}

TEST(SvgText, MarkupCharactersBecomeEntities) {
  EXPECT_EQ(escaped("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;");
  // The input is taken as plain text even when it looks like an entity, so escaping twice changes
  // the result, and each text must be escaped exactly once.
  EXPECT_EQ(escaped("&amp;"), "&amp;amp;");
  EXPECT_EQ(escaped("plain text, tab\tand line\n"), "plain text, tab\tand line\n");
}

TEST(SvgText, KeepsUtf8AndReplacesWhatXmlCannotHold) {
  // U+FFFD in UTF-8, the replacement character.
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // Each byte of a bad sequence is replaced by itself, so the overlong C0 80 gives two
  // replacements and the surrogate ED A0 80 three. Well-formed sequences of two to four bytes pass
  // unchanged. The row with a zero byte gives its length, as the string would otherwise end there.
  // In the last row the "<" after a stray byte must still be escaped.
  const Case cases[] = {
      {"10 \xC2\xB5m", "10 \xC2\xB5m"},          // two bytes
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // three
      {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},  // four
      {std::string("a\0b", 3), "a" + replacement + "b"},
      {"\x01\x1B", replacement + replacement},
      {"caf\xE9", "caf" + replacement},         // Latin-1
      {"\xC3", replacement},                    // cut short
      {"\xC0\x80", replacement + replacement},  // overlong
      {"\xE0\x80\xAF", replacement + replacement + replacement},
      {"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      {"\xEF\xBF\xBE", replacement + replacement + replacement},  // U+FFFE
      {"\x80<", replacement + "&lt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

// Were each step rounded by itself, errors of up to 0.005 would pile up over 1200 steps. The sum
// of the written steps has to end on the rounded last point, so each step must be taken from the
// position already written.
TEST(SvgPathData, RelativeStepsAddUpToTheRoundedPointsWithoutDrift) {
  std::mt19937_64 rng(5);
  std::normal_distribution<double> step(0.0, 0.7);
  SvgPath path(2);
  Point2 p{12.3456, -7.891};
  path.move_to(p);
  for (int i = 0; i < 1200; ++i) {  // within one subpath
    p = {p.x + step(rng), p.y + step(rng)};
    path.line_to(p);
  }
  const auto subpaths = testing::subpaths_of(path.data());
  ASSERT_EQ(subpaths.size(), 1u);
  const Point2 end = subpaths[0].back();
  EXPECT_NEAR(end.x, std::round(p.x * 100) / 100, 1e-6);
  EXPECT_NEAR(end.y, std::round(p.y * 100) / 100, 1e-6);
}

TEST(SvgPathData, CompactAndExact) {
  SvgPath path(2);
  path.move_to({1, -2});
  path.line_to({4, -6});          // l3-4
  path.line_to({-1, 0});          // -5 6
  path.line_to({-1.001, 0.004});  // rounds to no movement: left out
  path.line_to({0.5, 0.25});      // 1.5 0.25
  path.move_to({10, 10});
  path.line_to({10.001, 10});  // the first line of a subpath stays, as a dot
  path.line_to({10, 10});
  // A minus sign separates numbers by itself, so a space is written only before a positive one.
  // The point left out does not move the pen: 1.5 0.25 leads from (-1, 0), the last point written,
  // to (0.5, 0.25). In the second subpath only the first line is kept as "l0 0"; the one after it
  // goes nowhere and is dropped.
  EXPECT_EQ(path.data(), "M1-2l3-4-5 6 1.5 0.25M10 10l0 0");
}

// XML parsers refuse attribute values of more than some megabytes, and libxml2 many large
// elements in a row: a long path goes into several elements, each beginning with an absolute move,
// that together draw the same points.
TEST(SvgPathData, LongPathsAreCutIntoElementsOfBoundedSize) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> step(-3.0, 3.0);
  SvgPath path(2);
  std::vector<std::vector<Point2>> drawn;
  for (int branch = 0; branch < 4; ++branch) {
    Point2 p{1000.0 * branch, 0};
    path.move_to(p);
    drawn.push_back({p});
    // One unbranched chain of about 3 MB.
    for (int i = 0; i < 300'000; ++i) {
      // The points are rounded to the path's two decimals beforehand, so what is read back can be
      // compared with them directly.
      const Point2 next{std::round((p.x + step(rng)) * 100) / 100,
                        std::round((p.y + step(rng)) * 100) / 100};
      // The path would leave such a point out, so it must not enter `drawn` either, or the counts
      // below would differ.
      if (next.x == p.x && next.y == p.y) continue;  // no movement: left out
      p = next;
      path.line_to(p);
      drawn.back().push_back(p);
    }
  }
  SvgDocument doc(100, 100, {0, 0, 100, 100}, 2, "long");
  doc.path(path, {.stroke = "#000000"});
  const std::string svg = std::move(doc).finish();
  const auto elements = testing::svg_elements(svg, "path");
  // Shows that the path really was cut; the limits checked below would say little about a single
  // element.
  ASSERT_GT(elements.size(), 10u);
  std::vector<Point2> points;
  for (const auto& e : elements) {
    const std::string& d = e.at("d");
    EXPECT_LE(d.size(), kMaxPathElement);
    EXPECT_EQ(d.front(), 'M');
    EXPECT_EQ(e.at("stroke"), "#000000");
    for (const auto& sub : testing::subpaths_of(d)) {
      EXPECT_LE(sub.size() * 2, kMaxSubpath);  // at least two bytes a point
      // A subpath cut off a chain goes on from the point the last one ended at.
      if (!points.empty() && std::abs(sub.front().x - points.back().x) < 1e-6 &&
          std::abs(sub.front().y - points.back().y) < 1e-6) {
        // A cut repeats the point it was made at: a chain A B C cut at B reads back as A B and B
        // C. One of the two is dropped, so that the points match the uncut chain.
        points.pop_back();
      }
      points.insert(points.end(), sub.begin(), sub.end());
    }
  }
  std::vector<Point2> expected;
  for (const auto& chain : drawn) expected.insert(expected.end(), chain.begin(), chain.end());
  // Has to stop the test, as the loop below indexes both lists with the same i. With the counts
  // equal, a sample of the points is enough to show a shift.
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); i += 997) {
    EXPECT_NEAR(points[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(points[i].y, expected[i].y, 1e-6) << i;
  }
  EXPECT_NEAR(points.back().x, expected.back().x, 1e-6);
}

TEST(SvgDocumentText, WholeDocument) {
  SvgDocument doc(200, 100.5, {-10, -20.25, 200, 100.5}, 2, "cell <1> & 'two'");
  doc.begin_group({.fill = "none", .stroke = "#0072B2", .stroke_width = 1.5});
  // An empty style writes no attributes, so the line takes its stroke from the open group.
  doc.line({0, 0}, {10, -5}, {});
  doc.polygon(std::vector<Point2>{{0, 0}, {1, 0}, {0, 1}}, {.fill = "#000000"});
  doc.begin_group({.font_size = 12});
  doc.text({1, 2}, "a < b", {.text_anchor = "end"});
  doc.circle({3, 4}, 0.5, {});
  doc.ellipse({3, 4}, 2, 1, 30, {});
  // At two decimals this angle rounds to 0, and the transform is left out altogether.
  doc.ellipse({3, 4}, 2, 1, 0.001, {});
  // finish() is called on an rvalue: it uses the document up, and nothing may be added afterwards.
  const std::string svg = std::move(doc).finish();  // closes both groups
  EXPECT_EQ(svg,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"200\" "
            "height=\"100.5\" viewBox=\"-10 -20.25 200 100.5\">\n"
            "<title>cell &lt;1&gt; &amp; &apos;two&apos;</title>\n"
            "<rect x=\"-10\" y=\"-20.25\" width=\"200\" height=\"100.5\" fill=\"#ffffff\"/>\n"
            "<g fill=\"none\" stroke=\"#0072B2\" stroke-width=\"1.5\">\n"
            "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"-5\"/>\n"
            "<polygon points=\"0,0 1,0 0,1\" fill=\"#000000\"/>\n"
            "<g font-size=\"12\">\n"
            "<text x=\"1\" y=\"2\" text-anchor=\"end\">a &lt; b</text>\n"
            "<circle cx=\"3\" cy=\"4\" r=\"0.5\"/>\n"
            "<ellipse cx=\"3\" cy=\"4\" rx=\"2\" ry=\"1\" transform=\"rotate(30 3 4)\"/>\n"
            "<ellipse cx=\"3\" cy=\"4\" rx=\"2\" ry=\"1\"/>\n"
            "</g>\n"
            "</g>\n"
            "</svg>\n");
}

// Renderers lay text out at its nominal size: in a drawing of a few micrometres a font size
// of a tenth of a unit comes out garbled, so text is set in pixels and scaled into place.
TEST(SvgDocumentText, TextWithItsOwnSizeIsSetInPixels) {
  // 8 units across 800 pixels make 0.01 units a pixel, so a font size of 0.12 units is written as
  // 12 and scaled by 0.01. The position moves into the translation, as x and y would be scaled as
  // well.
  SvgDocument doc(800, 100, {0, 0, 8, 1}, 3, "small");
  doc.text({1.5, 0.25}, "6 \xC2\xB5m", {.fill = "#000000", .font_size = 0.12});
  const std::string svg = std::move(doc).finish();
  EXPECT_NE(svg.find("<text transform=\"translate(1.5 0.25) scale(0.01)\" fill=\"#000000\" "
                     "font-size=\"12\">6 \xC2\xB5m</text>"),
            std::string::npos)
      << svg;
}

TEST(SvgDocumentText, AttributeValuesAreEscaped) {
  SvgDocument doc(10, 10, {0, 0, 10, 10}, 2, "t");
  // A bare double quote would end the attribute, and a bare "<" or "&" would make the document
  // malformed.
  doc.text({0, 0}, "x", {.font_family = "A\"B<C>&'"});
  const std::string svg = std::move(doc).finish();
  EXPECT_NE(svg.find("font-family=\"A&quot;B&lt;C&gt;&amp;&apos;\""), std::string::npos) << svg;
}

TEST(FigureParts, ScaleBarsHaveRoundLengths) {
  // The result is the largest 1, 2 or 5 times a power of ten that does not exceed the wish: 399
  // gives 200 and 0.07 gives 0.05. Zero, negative values and NaN have no such length and fall back
  // to 1.
  const std::pair<double, double> cases[] = {
      {1.0, 1},   {1.9, 1},     {2.0, 2},
      {4.99, 2},  {5.0, 5},     {9.99, 5},
      {10.0, 10}, {160, 100},   {399, 200},
      {0.3, 0.2}, {0.07, 0.05}, {1e-3, 1e-3},
      {0.0, 1},   {-5, 1},      {std::numeric_limits<double>::quiet_NaN(), 1},
  };
  for (const auto& [about, length] : cases) {
    EXPECT_DOUBLE_EQ(round_scale_length(about), length) << about;
  }
  EXPECT_EQ(length_label(100), "100 \xC2\xB5m");
  EXPECT_EQ(length_label(0.5), "0.5 \xC2\xB5m");
}

TEST(FigureParts, WidthClassesKeepTwoSignificantDigitsAndOrder) {
  // Rounding may carry into the next power of ten, as 99.6 does to 100, and large widths lose
  // digits before the point: 12345 becomes 12000. Negative widths count as 0.
  const std::pair<double, double> cases[] = {
      {2.0, 2.0},  {1.86, 1.9},  {0.25, 0.25},   {0.123, 0.12}, {99.4, 99},
      {99.6, 100}, {0.996, 1.0}, {12345, 12000}, {0.0, 0.0},    {-1, 0.0},
  };
  for (const auto& [width, rounded] : cases) {
    EXPECT_NEAR(width_of_key(width_key(width)), rounded, rounded * 1e-12) << width;
  }
  int last = 0;
  for (double w = 0.001; w < 1000; w *= 1.01) {
    const int key = width_key(w);
    // Keys may repeat but never fall as the width grows, so sorting by key also sorts by width.
    ASSERT_GE(key, last) << w;
    // Two digits are coarsest just above a power of ten: a width near 1.05 becomes 1.0 or 1.1, off
    // by almost 5 percent, which the bound just allows.
    EXPECT_LT(std::abs(width_of_key(key) - w), 0.051 * w) << w;
    last = key;
  }
}

// The argument is the number of units one pixel covers. At 0.001 units a pixel, two decimals would
// place points only every ten pixels, while four give steps of a tenth of one. The result stays at
// 2 for coarse scales and for 0, and reaches no more than 6 even for 1e-12.
TEST(FigureParts, DecimalsFollowTheScale) {
  EXPECT_EQ(decimals_for(1.0), 2);  // an 800 um cell: 0.01 um
  EXPECT_EQ(decimals_for(0.05), 2);
  EXPECT_EQ(decimals_for(0.001), 4);  // a step stays within a quarter pixel
  EXPECT_EQ(decimals_for(1e-12), 6);
  EXPECT_EQ(decimals_for(0.0), 2);
}

}  // namespace
}  // namespace arborix
