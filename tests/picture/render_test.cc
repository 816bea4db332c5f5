// The pictures as a person sees them: well-formed for an XML parser, rendered by a common
// SVG renderer into an image that shows the cell where the document says it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "picture/cell_picture.h"
#include "picture/dendrogram_svg.h"
#include "picture/svg_scan.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

#if ARBORIX_HAVE_ZLIB
#include <zlib.h>
#endif

namespace arborix {
namespace {

// Leaves the search to the shell: `command -v` exits with 0 when the tool is found on the PATH.
// The tests ask before anything else, so a machine without the tools skips them and does not fail
// them.
bool have(const char* tool) {
  const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The command's error output lands in render.err in the current directory, and each call
// overwrites the last one's, so a failure message has to read it before the next run. The raw
// status of std::system comes back, which is only good for comparing with 0.
int run(const std::string& command) {
  return std::system((command + " 2>render.err").c_str());
}

struct Image {
  int width{};
  int height{};
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top down

  // x and y have to lie inside the image, as nothing is checked here. In an image 10 pixels wide,
  // pixel (3, 2) begins at byte (2 * 10 + 3) * 4 = 92.
  const std::uint8_t* at(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

#if ARBORIX_HAVE_ZLIB
// Each char goes through uint8_t first: where char is signed, a byte such as 0x89 would otherwise
// turn negative and set all the bits above it. The caller makes sure that at + 3 is inside the
// string. Bytes 00 00 01 02 give 258.
std::uint32_t big_endian(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3]));
}

// The Paeth predictor of PNG: whichever of left, above and above-left is nearest to a + b - c,
// with ties settled in that order. For a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2
// and 6, so the result is 20.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// 8-bit RGB or RGBA, not interlaced: what the renderer writes. False for anything else.
bool decode_png(const std::string& png, Image& image) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return false;
  std::string compressed;
  int channels = 0;
  // A chunk is a length, a type, the data and a checksum, so it takes 12 bytes besides its data.
  // The checksum is passed over unread.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    // The length comes from the file, so it is held against the real size before the data is
    // copied.
    if (at + 12 + length > png.size()) return false;
    if (type == "IHDR") {
      image.width = static_cast<int>(big_endian(png, at + 8));
      image.height = static_cast<int>(big_endian(png, at + 12));
      const int depth = static_cast<std::uint8_t>(png[at + 16]);
      const int colour = static_cast<std::uint8_t>(png[at + 17]);
      // Colour type 6 is RGBA and 2 is RGB. The byte at offset 20, the last of the header's data,
      // is the interlace method, where 0 means plain rows from top to bottom.
      if (depth != 8 || (colour != 6 && colour != 2) || png[at + 20] != 0) return false;
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // The chunks of image data are pieces of one zlib stream, cut at arbitrary bytes, so they
      // are joined before anything is inflated.
      compressed.append(png, at + 8, length);
    }
    at += 12 + length;
  }
  // Still 0 when no header chunk was met; the sizes below would mean nothing then.
  if (channels == 0) return false;
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // Every row has one filter byte in front of its pixels: 10 RGBA pixels take 41 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(image.height));
  // Goes in as the room available and comes back as the bytes written. A stream that inflates
  // without error but to fewer bytes than the header promises is refused by the second comparison.
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      size != raw.size()) {
    return false;
  }
  // PNG filters treat the row above the first one as all zeros.
  std::vector<std::uint8_t> previous(stride, 0);
  std::vector<std::uint8_t> row(stride);
  image.rgba.clear();
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (stride + 1)];
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same colour component one pixel back, hence `channels` bytes and
      // not one. The first pixel of a row has none and takes 0.
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      // Indexed by the row's filter type: none, left, above, average, Paeth. The sum for the
      // average is made in int, so 200 and 100 give 150 and do not wrap at 256 first.
      const int predictors[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
      if (line[0] > 4) return false;
      // The sum is meant modulo 256, which the cast does: a stored 250 with a predictor of 10
      // gives 4.
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predictors[line[0]]);
    }
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * channels];
      const std::uint8_t alpha = channels == 4 ? p[3] : std::uint8_t{255};
      image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], alpha});
    }
    // The next row is predicted from the decoded bytes of this one, not from the filtered ones in
    // `raw`.
    previous = row;
  }
  return true;
}
#endif

// Opaque and clearly darker than the white background.
bool inked(const std::uint8_t* p) {
  // The sum is compared, not each channel, so a saturated colour counts as ink: 0, 114, 178 adds
  // up to 292. A light grey of 200 in all three makes 600 and does not count.
  return p[3] > 200 && p[0] + p[1] + p[2] < 3 * 200;
}

// Writes, checks and renders `svg`; `image` is empty when the PNG cannot be read here.
void check_rendering(const std::string& svg, const std::string& name, Image& image) {
  {
    // The inner block closes the stream, so the whole file is on disk before xmllint opens it.
    std::ofstream out(name + ".svg", std::ios::binary);
    out << svg;
  }
  // The fatal assertions need a function returning void, which is why the image comes back through
  // a parameter. They leave this helper only, and the caller goes on; an image not yet decoded is
  // then as the caller passed it.
  ASSERT_EQ(run("xmllint --noout " + name + ".svg"), 0) << testing::read_file("render.err");
  ASSERT_EQ(run("rsvg-convert -o " + name + ".png " + name + ".svg"), 0)
      << testing::read_file("render.err");
  const std::string png = testing::read_file(name + ".png");
  ASSERT_GT(png.size(), 100u);
#if ARBORIX_HAVE_ZLIB
  ASSERT_TRUE(decode_png(png, image));
#else
  (void)image;
#endif
}

// The title holds all five characters that XML reserves, so a picture that wrote it unescaped
// would be refused by xmllint. The neurites reach to x = 120 and to y = -90, so the cell is
// lopsided about its soma, and a swapped or mirrored axis moves the ink.
CellDrawing example_cell() {
  CellDrawing d;
  d.title = "rendered <cell> & \"quotes\" 'too'";
  d.info_lines = {"4 points, 2 neurites"};
  d.soma.points = {{{{0, 0, 0}, 16}, -1, 0}};
  d.neurites = {{NeuriteType::dendrite,
                 {{{{8, 0, 0}, 3}, -1, 0}, {{{60, 10, 0}, 2}, 0, 0}, {{{120, -20, 0}, 1.5}, 1, 1}},
                 {}},
                {NeuriteType::axon, {{{{0, -8, 0}, 1}, -1, 0}, {{{-10, -90, 0}, 1}, 0, 0}}, {}}};
  d.shade_sections = true;
  return d;
}

TEST(Rendering, CellPictureIsWellFormedAndShowsTheCellInItsFrame) {
  if (!have("xmllint") || !have("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  testing::ScratchDirectory scratch;
  const CellDrawing d = example_cell();
  Image image;
  check_rendering(draw_cell(d), "cell", image);
  // Without zlib the decoder is not compiled and the image stays empty. The XML check and the
  // rendering have been done by then; only the checks on pixels are left out.
  if (image.rgba.empty()) GTEST_SKIP() << "no zlib to read the PNG with";
  const CellLayout layout = layout_cell(d);
  // The renderer makes whole pixels out of a size that may have a fraction, hence the tolerance of
  // one.
  EXPECT_NEAR(image.width, layout.frame.width / layout.unit_per_px, 1.0);
  EXPECT_NEAR(image.height, layout.frame.height / layout.unit_per_px, 1.0);
  // From drawing coordinates to pixels: take off the frame's corner, then divide by the units one
  // pixel covers.
  const auto pixel = [&](double x, double y) {
    return image.at(static_cast<int>((x - layout.frame.x) / layout.unit_per_px),
                    static_cast<int>((y - layout.frame.y) / layout.unit_per_px));
  };
  // The soma's centre is black, the corners are white, and the ink inside the cell's box
  // reaches each of its edges.
  const std::uint8_t* soma = pixel(0, 0);
  EXPECT_LT(soma[0] + soma[1] + soma[2], 30);
  EXPECT_FALSE(inked(image.at(0, 0)));
  EXPECT_FALSE(inked(image.at(image.width - 1, image.height - 1)));
  // The bounds start inside out, so the first inked pixel sets all four.
  int x0 = image.width;
  int y0 = image.height;
  int x1 = -1;
  int y1 = -1;
  const int left = static_cast<int>((layout.cell.x - layout.frame.x) / layout.unit_per_px);
  const int top = static_cast<int>((layout.cell.y - layout.frame.y) / layout.unit_per_px);
  const int right = left + static_cast<int>(layout.cell.width / layout.unit_per_px);
  const int bottom = top + static_cast<int>(layout.cell.height / layout.unit_per_px);
  long count = 0;
  // Only the cell's box and two pixels around it are searched, cut to the image, so ink farther
  // off, such as the title's, cannot widen the bounds.
  for (int y = std::max(top - 2, 0); y <= std::min(bottom + 2, image.height - 1); ++y) {
    for (int x = std::max(left - 2, 0); x <= std::min(right + 2, image.width - 1); ++x) {
      if (!inked(image.at(x, y))) continue;
      ++count;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  EXPECT_GT(count, 1000);
  EXPECT_NEAR(x0, left, 2);
  EXPECT_NEAR(x1, right, 2);
  EXPECT_NEAR(y0, top, 2);
  EXPECT_NEAR(y1, bottom, 2);
}

TEST(Rendering, DendrogramIsWellFormedAndNotBlank) {
  if (!have("xmllint") || !have("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  testing::ScratchDirectory scratch;
  DendrogramDrawing d;
  d.neurite_number = 2;
  d.type = NeuriteType::axon;
  d.total_length = 180;
  d.info_lines = {"digitized <data> & more"};
  // The numbers of the three lists have to fit together: connector {40, 8, 12} takes the 40 at
  // which the second line begins and ties the 8 of the first line to the 12 of the second.
  d.lines = {{0, 100, 8, 2}, {40, 120, 12, 1}, {100, 140, 16, 1.2}};
  d.connectors = {{40, 8, 12}, {100, 8, 16}};
  d.labels = {{100, 8, "1-4"}, {120, 12, "5-9"}, {140, 16, "10"}};
  Image image;
  check_rendering(draw_dendrogram(d), "dendrogram", image);
  if (image.rgba.empty()) GTEST_SKIP() << "no zlib to read the PNG with";
  long count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) count += inked(image.at(x, y)) ? 1 : 0;
  }
  EXPECT_GT(count, 2000);
  EXPECT_FALSE(inked(image.at(0, 0)));
}

long ink_count(const Image& image) {
  long count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) count += inked(image.at(x, y)) ? 1 : 0;
  }
  return count;
}

// What the end-to-end cases expect the program to write is what a person gets to see.
TEST(Rendering, EveryPictureTheEndToEndCasesWriteRendersAndShowsSomething) {
  if (!have("xmllint") || !have("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  namespace fs = std::filesystem;
  const fs::path cases = fs::path(ARBORIX_SOURCE_DIR) / "tests/e2e/cases";
  std::vector<fs::path> pictures;
  for (const auto& entry : fs::recursive_directory_iterator(cases)) {
    const fs::path& path = entry.path();
    // Expected pictures are told from other SVG files by the directory they lie in, which has to
    // be called "files".
    if (path.extension() != ".svg" || path.parent_path().filename() != "files") continue;
    // A file the case puts there itself is the user's, which the run must leave alone.
    const fs::path case_dir = path.parent_path().parent_path().parent_path();
    // For one/two/files/a.svg the case directory is `one`, and the picture is left out when
    // one/a.svg exists.
    if (!fs::exists(case_dir / path.filename())) pictures.push_back(path);
  }
  // Keeps the test from passing on nothing should the cases move or the filter stop matching.
  ASSERT_GE(pictures.size(), 5u);
  testing::ScratchDirectory scratch;
  for (const fs::path& picture : pictures) {
    SCOPED_TRACE(picture.string());
    Image image;
    check_rendering(testing::read_file(picture.string()), "picture", image);
    // Goes on instead of skipping, so that every picture is still parsed and rendered where PNGs
    // cannot be read.
    if (image.rgba.empty()) continue;
    EXPECT_GT(ink_count(image), 500);
    EXPECT_FALSE(inked(image.at(0, 0)));
    EXPECT_FALSE(inked(image.at(image.width - 1, image.height - 1)));
  }
}

// Begins as an empty extent, inside out, which the first add() replaces. The other three
// initializers read x0, so it has to stay declared first.
struct Projected {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  // A disc of radius r about p, or a sphere when it has no axis.
  void add(Point3 p, double r, View view, Point3 axis = {}) {
    // u is the direction drawn to the right and v the one drawn upwards: x and y, x and z, or y
    // and z.
    const Point3 u = view == View::yz ? Point3{0, 1, 0} : Point3{1, 0, 0};
    const Point3 v = view == View::xy ? Point3{0, 1, 0} : Point3{0, 0, 1};
    const auto dot = [](Point3 a, Point3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const double length = std::sqrt(dot(axis, axis));
    const double along_u = length > 0 ? dot(axis, u) / length : 0;
    const double along_v = length > 0 ? dot(axis, v) / length : 0;
    // A disc reaches r * sqrt(1 - c * c) along a direction whose cosine with the disc's axis is c:
    // nothing along the axis itself, the full r across it. Axis (3, 4, 0) with r = 5 seen in xy
    // gives 4 sideways and 3 upwards. With no axis both cosines are 0, and the sphere reaches r
    // everywhere.
    const double ru = r * std::sqrt(1 - along_u * along_u);
    const double rv = r * std::sqrt(1 - along_v * along_v);
    x0 = std::min(x0, dot(p, u) - ru);
    x1 = std::max(x1, dot(p, u) + ru);
    // SVG's y grows downwards, so v is negated and the highest point gives the smallest y.
    y0 = std::min(y0, -dot(p, v) - rv);
    y1 = std::max(y1, -dot(p, v) + rv);
  }
};

// The extent of the cell straight from the digitized data: every segment as wide as its
// diameter, the soma as its outline from above, and from the side as the cross-sections it
// was rebuilt from, each a disc about the line to its neighbour.
Projected extent_of(const Morphology& m, View view) {
  Projected e;
  for (const TreePoint& p : m.tree_store) {
    if (p.parent == nullptr) continue;
    // A segment belongs to its far point and has that point's diameter along its whole length, so
    // the parent's end is added with the same radius and not with the parent's own.
    e.add(p.at(), p.diam / 2, view);
    e.add(p.parent->at(), p.diam / 2, view);
  }
  if (view == View::xy && !m.outline.empty()) {
    for (const OutlinePoint& p : m.outline.store) e.add({p.x, p.y, p.z}, 0, view);
    return e;
  }
  const auto& soma = m.soma_points;
  for (std::size_t i = 0; i < soma.size(); ++i) {
    const Point3 at{soma[i].x, soma[i].y, soma[i].z};
    const double r = soma[i].diam / 2;
    // A lone soma point has no neighbour to give it an axis, so it counts as a sphere; the loop
    // below adds nothing for it.
    if (soma.size() == 1) e.add(at, r, view);
    // An inner cross-section is added twice, once about the line to each neighbour, and the extent
    // covers both.
    for (const std::size_t j : {i - 1, i + 1}) {
      if (j >= soma.size()) continue;  // i - 1 of 0 wraps
      e.add(at, r, view, {soma[j].x - at.x, soma[j].y - at.y, soma[j].z - at.z});
    }
  }
  return e;
}

// Converted by the program itself, rendered, and the ink of the cell's band set against the
// cell's extent through the document's own viewBox.
TEST(Rendering, CellPicturesOfConversionsFillTheirFrame) {
  if (!have("xmllint") || !have("rsvg-convert")) GTEST_SKIP() << "xmllint or rsvg-convert missing";
  const std::string source = ARBORIX_SOURCE_DIR;
  const std::string cases = source + "/tests/e2e/cases/";
  struct Case {
    std::string input;
    std::string options;
    // Has to agree with --view in `options`: the program goes by the option, the expected extent
    // by this field. Rows without the option expect xy.
    View view;
  };
  const Case table[] = {
      {source + "/examples/pyramidal.qmx", "", View::xy},
      {source + "/examples/pyramidal.qmx", "--view=xz --picture-sections", View::xz},
      {source + "/examples/pyramidal.qmx", "--view=yz --syntax=lorma --picture-sections", View::yz},
      {cases + "option_graph/branched.qmx",
       "--syntax=multi --accuracy=0 --max-length=5 "
       "--picture-sections",
       View::xy},
      {cases + "douglas3d_convert/cell.d3d", "", View::xy},
      {cases + "nevin_convert/cell.nev", "--view=xz", View::xz},
      {cases + "douglas2d_convert/cell.d2d", "--syntax=swc --picture-sections", View::xy},
  };
  testing::ScratchDirectory scratch;
  for (const Case& c : table) {
    SCOPED_TRACE(c.input + " " + c.options);
    // A picture left by the row before must not pass for this row's when the program writes none.
    std::filesystem::remove("cell.svg");
    ASSERT_EQ(run(std::string(ARBORIX_BINARY) + " --quiet --picture=cell.svg " + c.options + " " +
                  c.input + " model"),
              0)
        << testing::read_file("render.err");
    const std::string svg = testing::read_file("cell.svg");
    Image image;
    check_rendering(svg, "cell", image);
    if (image.rgba.empty()) GTEST_SKIP() << "no zlib to read the PNG with";
    // The expected extent comes from the input file, so an error in the program's drawing cannot
    // hide in it; from the picture only the viewBox is taken.
    const testing::Loaded loaded = testing::load(testing::read_file(c.input), c.input);
    ASSERT_EQ(loaded.status, 0);
    const Projected e = extent_of(loaded.morphology, c.view);
    const ViewBox box = testing::view_box_of(svg);
    const double px_x = image.width / box.width;
    const double px_y = image.height / box.height;
    const double left = (e.x0 - box.x) * px_x;
    const double right = (e.x1 - box.x) * px_x;
    const double top = (e.y0 - box.y) * px_y;
    const double bottom = (e.y1 - box.y) * px_y;
    // Between the title band and the key row, across the whole width.
    int x0 = image.width;
    int y0 = image.height;
    int x1 = -1;
    int y1 = -1;
    // Six rows of margin against a tolerance of three: ink that sticks out too far above or below
    // is still found, and fails.
    for (int y = std::max(0, static_cast<int>(top) - 6);
         y <= std::min(image.height - 1, static_cast<int>(bottom) + 6); ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (!inked(image.at(x, y))) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    EXPECT_NEAR(x0, left, 3);
    // x1 is the index of the last inked pixel, while `right` is the position of an edge: ink in
    // pixels 0 to 799 ends at 800.
    EXPECT_NEAR(x1 + 1, right, 3);
    EXPECT_NEAR(y0, top, 3);
    EXPECT_NEAR(y1 + 1, bottom, 3);
    // The longer side of the cell takes the width the picture was made for.
    EXPECT_NEAR(std::max(right - left, bottom - top), 800, 20);
  }
}

}  // namespace
}  // namespace arborix
