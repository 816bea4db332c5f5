/*
 * Checks the verification report of a run (digitized points, translation tables, diagram listing)
 * as whole texts, as a file under a size limit, and on a device that refuses writes. The model is
 * not computed here: helpers fill a Stages object by hand, so its counts, lengths and lists have
 * to agree with each other and with the stored expected texts. The report goes to a captured
 * stream or to verify.txt in the current directory, so tests that write the file enter a scratch
 * directory first. Failures arrive as exceptions, which printed_status turns into a status and a
 * message on stderr.
 */
#include "verify/verification.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "morph/soma.h"
#include "morph/tree_builder.h"
#include "support/qmx_text.h"
#include "support/scratch_directory.h"
#include "support/test_support.h"

namespace arborix {
namespace {

constexpr auto qmx = testing::qmx_line;

// What the report reads: the morphology, the model and the options of a run.
struct Stages {
  Morphology neuron;
  Model model;
  Options options;
  TreeStore section_points;  // the points of the hand-made sections
  // A fixed stamp instead of the clock, so that output which shows it can be compared with a
  // stored text.
  Stages() { model.time_stamp = testing::kEpochStamp; }

  // The section is returned, not added to the model; the caller places it in a neurite. The parent
  // is an index into that neurite's sections, -1 for the first one, so a parent has to stand
  // before its children in the list.
  Section section(int nseg, double length, double parent_x, int parent,
                  const std::vector<XyzdPoint>& points) {
    Section s{nseg, length, parent_x, parent};
    testing::set_points(s, section_points, points);
    return s;
  }
};

// The status of the RunError that fn throws, its message printed as the driver prints it.
int printed_status(const std::function<void()>& fn) {
  // When fn throws nothing the status is 0, which the tests of successful writes rely on. The
  // message goes to stderr, apart from the report's own stream, so capture_stderr sees it alone.
  const testing::Failure failure = testing::failure_of(fn);
  std::fputs(failure.message.c_str(), stderr);
  return failure.status;
}

// KalvenRun calls this while it is in its scratch directory, so ARBORIX_TEST_DATA must be a path
// that does not depend on the current directory.
std::string expected(const char* name) {
  return testing::read_file(std::string(ARBORIX_TEST_DATA) + "/verify/" + name);
}

// The listing has no soma; the tests set the soma by hand, so its stand-in goes.
void load_points(Stages& run, const std::string& before_header, const std::string& points) {
  // ASSERT_EQ needs a function that returns void, and a failure ends this helper only, not the
  // test that called it.
  ASSERT_EQ(testing::load(run.neuron, testing::qmx_listing(points, before_header)), 0);
  run.neuron.soma_points.clear();
  run.neuron.soma_stand_in = false;
}

XyzdPoint xyzd(double x, double y, double z, double d) {
  return {x, y, z, d, 0};
}

// Two trees, the first with nested side branches; a soma outline and soma points.
void make_kalven_run(Stages& run) {
  Morphology& neuron = run.neuron;
  Model& model = run.model;
  // After an NE the next point hangs from the latest BP not yet taken up: 5 from 3, 7 from 5, 8
  // from 2. Point 7 therefore lies two side branches deep, while 5 and 8 lie one deep.
  load_points(run, "test cell\n",
              qmx(1, "MTO", 0, 0, 0, 3) + qmx(2, " BP", 10, 0, 0, 2) + qmx(3, " BP", 20, 0, 0, 2) +
                  qmx(4, " NE", 30, 0, 0, 1.5) + qmx(5, " BP", 20, 10, 0, 1) +
                  qmx(6, " NE", 20, 20, 0, 1) + qmx(7, " NE", 25, 10, 0, 0.5) +
                  qmx(8, " NE", 10, 4, 0, 0.75) + qmx(9, "MTO", 0, -5, 0, 3) +
                  qmx(10, " CP", 0, -8, 4, 1) + qmx(11, " NE", 0, -8, 10, 1));
  run.options.output_syntax = OutputSyntax::kalven;
  run.options.accuracy = Accuracy::entire_branch;
  add_outline_point(neuron.outline, 20, 0, 0, 0);
  add_outline_point(neuron.outline, 21, 10, 0, 0.5);
  add_outline_point(neuron.outline, 22, 10, 10, 1);
  add_outline_point(neuron.outline, 23, 0, 10, -1.25);
  // Set by hand, so the count and the range have to match the four points added above, numbered 20
  // to 23.
  neuron.n_outline_points = 4;
  neuron.soma_first = 20;
  neuron.soma_last = 23;
  neuron.outline_diam = 11.5;
  add_soma_point(neuron, {0, 5, 0, 8});
  add_soma_point(neuron, {5, 5, 0.25, 12});
  add_soma_point(neuron, {10, 5, 0.5, 7.5});
  neuron.soma_diam = 12;
  neuron.soma_length = 10;
  // The side of a cylinder without its ends: pi * 12 * 10, about 377.
  neuron.soma_area = 12 * std::numbers::pi * 10;
  model.n_neurites = 2;
  // The length of the steps between the tree points above: 10+10+10+10+10+5+4 = 59 in the first
  // tree and 5+6 = 11 in the second.
  model.total_length = 70;
  model.total_area = 250.5;
  // One for each of the four sections below, which all have nseg 1.
  model.n_segments = 4;
  model.max_seg_length = 70;

  Neurite first;
  first.name = "dendrite_1";
  // Not all of these follow from the digitized points: 12.345678, 1/3 and -1234.5678 are there for
  // their many digits, so that wherever the report prints them the expected text also fixes the
  // rounding.
  first.sections = {
      run.section(1, 10, 0, -1, {xyzd(0, 0, 0, 3), xyzd(10, 0, 0, 2)}),
      run.section(1, 20, 1, 0, {xyzd(10, 0, 0, 2), xyzd(20, 0, 0, 2), xyzd(30, 0, 0, 1.5)}),
      run.section(1, 12.345678, 1.0 / 3, 0, {xyzd(10, 0, 0, 2), xyzd(-1234.5678, 4, 0, 0.75)}),
  };
  Neurite second;
  second.name = "dendrite_2";
  second.sections = {
      run.section(1, 11, 0, -1, {xyzd(0, -5, 0, 3), xyzd(0, -8, 4, 1), xyzd(0, -8, 10, 1)}),
  };
  model.neurites = {first, second};
}

// One neurite with a side branch, divided into four LORMA segments by hand; no soma data.
void make_lorma_run(Stages& run) {
  Morphology& neuron = run.neuron;
  Model& model = run.model;
  LormaLists& lists = model.lorma;
  load_points(run, "",
              qmx(1, "MTO", 0, 0, 0, 2) + qmx(2, " CP", 10, 0, 0, 2) + qmx(3, " BP", 20, 0, 0, 2) +
                  qmx(4, " NE", 40, 0, 0, 1) + qmx(5, " NE", 20, 15, 0, 1));
  run.options.output_syntax = OutputSyntax::lorma;
  run.options.accuracy = Accuracy::entire_branch;
  // One entry for each of the five points, in listing order; points 3 and 4 share segment 2.
  model.lorma_indices = {0, 1, 2, 2, 3};
  neuron.soma_diam = 6;
  neuron.soma_length = 8;
  neuron.soma_area = 6 * std::numbers::pi * 8;
  model.n_neurites = 1;
  // The steps add up to 10+10+20+15 = 55, and so do the dx intervals below: two segments of 20 and
  // one of 15.
  model.total_length = 55;
  model.total_area = 200;
  model.n_segments = 4;
  model.max_seg_length = 20;
  run.options.max_seg_diam_factor = 2.5;
  // The members follow the columns of the printed tables: first, last and root here; first, last
  // and dx; then first, last and the diameters at both ends. Segments 1 to 2 hang from 0, and
  // segment 3 hangs from 2.
  lists.fcbs_args = {{1, 2, 0}, {3, 3, 2}};
  lists.dx_intervals = {{1, 2, 20}, {3, 3, 15}};
  lists.diam_intervals = {{1, 2, 2, 1.5}, {3, 3, 1.5, 1.5}};
}

// Returns the text and hands the status back through the pointer, which must not be null. Read the
// status only after the call, in a later statement.
std::string report(const Stages& run, const Diagram* diagram, int* status) {
  return testing::capture_stream([&](std::FILE* out) {
    *status = printed_status(
        [&] { write_verification_report(out, run.neuron, run.model, run.options, diagram); });
  });
}

TEST(VerificationFile, KalvenRun) {
  testing::ScratchDirectory dir;
  Stages run;
  make_kalven_run(run);
  EXPECT_EQ(
      printed_status([&] { write_verification_file(run.neuron, run.model, run.options, nullptr); }),
      0);
  EXPECT_EQ(testing::read_file("verify.txt"), expected("kalven.txt"));
}

TEST(VerificationFile, LormaRunWithTranslatedDiagram) {
  Stages run;
  make_lorma_run(run);
  // The options go into the building of the diagram, so this has to be set before it.
  run.options.to_graph = true;
  const std::optional<Diagram> diagram = build_output_diagram(run.neuron, run.model, run.options);
  ASSERT_TRUE(diagram.has_value());
  int status = -1;
  EXPECT_EQ(report(run, &*diagram, &status), expected("lorma.txt"));
  EXPECT_EQ(status, 0);
}

// The size is known before anything is written; one byte over the limit, and no file is made.
TEST(VerificationFile, ASizeOverTheLimitIsRefusedWithTheSize) {
  Stages kalven;
  make_kalven_run(kalven);
  Stages lorma;
  make_lorma_run(lorma);
  const std::optional<Diagram> diagram =
      build_output_diagram(lorma.neuron, lorma.model, lorma.options);
  // The cast makes the first pair's type a Stages pointer with a const Diagram pointer; a bare
  // nullptr would give another type, which the second, untyped pair could not share.
  for (const auto& pair : {std::pair{&kalven, (const Diagram*)nullptr}, {&lorma, &*diagram}}) {
    // Plain names: clang before 16 cannot capture a structured binding in a lambda.
    auto* const run = pair.first;
    const Diagram* const listed = pair.second;
    // A new directory for each round: the round before ends by writing verify.txt, which would
    // break the check that a refused report leaves no file.
    testing::ScratchDirectory dir;
    int status = -1;
    // Taken while the limit still has its default, as the reference for both the predicted size
    // and the file written at the end.
    const std::string text = report(*run, listed, &status);
    const std::uint64_t size =
        verification_report_size(run->neuron, run->model, run->options, listed);
    EXPECT_EQ(size, text.size());
    // The largest limit that must refuse this report.
    run->options.verify_limit = size - 1;
    EXPECT_EQ(testing::capture_stderr([&] {
                status = printed_status([&] {
                  write_verification_file(run->neuron, run->model, run->options, listed);
                });
              }),
              "arborix: verify.txt: the report would take " + std::to_string(size) +
                  " bytes, more than the limit of " + std::to_string(size - 1) +
                  " (--verify-limit=BYTES sets another); it is not written\n");
    EXPECT_EQ(status, 16);
    EXPECT_FALSE(std::filesystem::exists("verify.txt"));
    // The limit is inclusive: a report of exactly that many bytes is written, and it equals the
    // text sent to the stream.
    run->options.verify_limit = size;
    EXPECT_EQ(printed_status(
                  [&] { write_verification_file(run->neuron, run->model, run->options, listed); }),
              0);
    EXPECT_EQ(testing::read_file("verify.txt"), text);
  }
}

// The diagram listing has a line for each segment: a report that lists 30,000,000 of them is
// refused before the diagram takes memory for each one.
TEST(VerificationFile, AListingPastTheLimitIsRefusedBeforeTheDiagramIsBuilt) {
  Model model;
  // Only the count is set and no segment is made, so the test itself needs little memory. The
  // bound in the message is 45 bytes for each segment: 30,000,000 * 45 = 1,350,000,000, above the
  // default limit of 2^30.
  model.n_segments = 30'000'000;
  Options options;
  options.output_syntax = OutputSyntax::multi;
  const std::optional<RunError> refused = listing_past_limit(model, options);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 16);
  EXPECT_EQ(refused->message,
            "arborix: verify.txt: the report would take at least 1350000000 bytes, more than the "
            "limit of 1073741824 (--verify-limit=BYTES sets another); it is not written\n");
  // A limit equal to the bound is not past it, so nothing is refused at this stage.
  options.verify_limit = 1'350'000'000;
  EXPECT_FALSE(listing_past_limit(model, options).has_value());
  options.verify_limit = 0;
  options.output_syntax = OutputSyntax::kalven;  // no diagram is listed
  EXPECT_FALSE(listing_past_limit(model, options).has_value());
}

TEST(VerificationFile, UnopenableFileIsReported) {
  testing::ScratchDirectory dir;
  // A directory of that name makes opening it for writing fail whatever rights the user has,
  // unlike a file without write permission, which root could still open.
  std::filesystem::create_directory("verify.txt");
  const Stages run;
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] {
              status = printed_status(
                  [&] { write_verification_file(run.neuron, run.model, run.options, nullptr); });
            }),
            "arborix: verify.txt: Is a directory\n");
  EXPECT_EQ(status, 16);
}

std::string digitized(const Morphology& neuron, const Model& model = Model{}) {
  return testing::capture_stream(
      [&](std::FILE* out) { write_digitized_data(out, neuron, model, Options{}); });
}

// The text must hold the legend. The result starts just past its line end, so an empty string
// means that nothing was listed after it.
std::string after_legend(const std::string& text) {
  const std::string legend = "(indentation indicates branching hierarchy)\n";
  return text.substr(text.find(legend) + legend.size());
}

TEST(DigitizedData, WithoutSomaOrTreesOnlyTheLegendFollows) {
  Morphology neuron;
  const std::string text = digitized(neuron);
  EXPECT_NE(text.find("< 0 um.\n\n(no soma outline)\n\n(no soma 3D points)\n\nlisting format:\n\n"),
            std::string::npos);
  EXPECT_EQ(after_legend(text), "");
}

TEST(DigitizedData, OnePointOutlineHasOneLine) {
  Morphology neuron;
  // The large z shows the general number format: 1e7 needs more than six significant digits, so it
  // appears as 1e+07, still right-aligned in its column.
  add_outline_point(neuron.outline, 7, 1.5, -2, 1e7);
  const std::string text = digitized(neuron);
  EXPECT_NE(
      text.find("-----------\n       7          1.5           -2        1e+07\n\n(no soma 3D"),
      std::string::npos);
}

TEST(DigitizedData, RootWithoutChildEndsTheListing) {
  Morphology neuron;
  TreeBuilder trees(neuron);
  // Point 2 lies sqrt(3*3 + 4*4) = 5 from its root, the last number of its line. The 3 after the
  // arrow is the number of the next root.
  trees.root(1, {0, 0, 0}, 2);
  trees.child(2, {3, 4, 0}, 1);
  trees.root(3, {0, 0, 0}, 2);
  // A complete tree after the childless root 3. It is missing from the expected text, which shows
  // that the listing stops at such a root instead of skipping it.
  trees.root(4, {0, 0, 0}, 2);
  trees.child(5, {3, 4, 0}, 1);
  EXPECT_EQ(after_legend(digitized(neuron)),
            "\nneurite 1:\n"
            "           1       0       2       0 -> 3\n"
            "           2       0       1       5\n"
            "\n");
}

TEST(TranslationTables, EmptyLormaListsKeepTheirHeadingsAndOtherSyntaxesWriteNothing) {
  const Stages run;
  // Passed in place of run.options: the multi syntax writes the LORMA tables, headings included,
  // even though every list is empty.
  Options multi;
  multi.output_syntax = OutputSyntax::multi;
  const std::string lorma = testing::capture_stream(
      [&](std::FILE* out) { write_translation_tables(out, run.neuron, run.model, multi); });
  EXPECT_EQ(lorma,
            "\n\n\nTranslation to LORMA syntax:\n\n"
            "\n\nfcbs args:\n\n   first    last    root\n   index   index   index\n"
            "   -----   -----   -----\n"
            "\ndx info:\n\n   first    last\n   index   index      dx  \n   -----   -----   -----\n"
            "\ndiam info:\n\n   first    last   first    last\n   index   index    diam    diam\n"
            "   -----   -----   -----   -----\n");
  Options swc;
  swc.output_syntax = OutputSyntax::swc;
  EXPECT_EQ(testing::capture_stream(
                [&](std::FILE* out) { write_translation_tables(out, run.neuron, run.model, swc); }),
            "");
}

// A diagram of digitized data with tags, settings that take their substitutes, and no
// branches.
TEST(DiagramListing, TagsSubstitutesAndNoBranches) {
  Diagram d = diagram_settings(Options{});
  d.from_digitized = 1;
  d.description = "by hand";
  d.show_labels = 0;
  d.show_diameters = 0;
  d.destinations = 0;
  // Zero or negative settings are printed as their substitutes: separation -1 as 2 pixels, branch
  // separation 0 as 1, scalebar -5 as 100. Two settings keep a zero: tag_separation here, and
  // segment_separation in the second diagram, where only a negative value is replaced.
  d.segment_separation = -1;
  d.branch_separation = 0;
  d.scalebar_length = -5;
  d.label_height = 0;
  d.description_height = 0;
  d.max_tag_size = 0;
  d.tag_separation = 0;
  d.connection_width = 0;
  d.diam_min = 0.5;
  d.diam_max = 3;
  d.y_max = 1;
  // The count is a member of its own and has to match the size of the vector.
  d.segment_count = 3;
  d.segments.resize(3);
  // The members are index, dx, diameter, x and y start, then filled and open size, filled and open
  // tag, filled and open shape; the listing prints them regrouped by tag. A tag of 0 means none:
  // segment 1 ends after its filled columns, while segment 2 has blanks there so that its open tag
  // 4, size 1.25 and shape 5 stay in their columns. Each x start is the one before plus its dx: 0,
  // 8, 10.5.
  d.segments[0] = {0, 8, 6, 0, 0, 1, 1, 0, 0, 0, 0};
  d.segments[1] = {1, 2.5, 1, 8, 0, 0.75, 1, 3, 0, 2, 0};     // filled only
  d.segments[2] = {2, 2.5, 1, 10.5, 0, 1, 1.25, 0, 4, 0, 5};  // open only
  // Keeps most defaults, to set them beside the substitutes above, and goes to the same stream to
  // show that a second listing starts with its own heading.
  Diagram next = diagram_settings(Options{});
  next.destinations = kToGraph;
  next.segment_separation = 0;
  next.segments = {{0, 1, 1, 0, 0, 1, 1, 7, 8, 1, 2}};  // both tags
  next.segment_count = 1;
  int status = -1;
  const std::string text = testing::capture_stream([&](std::FILE* out) {
    status = printed_status([&] {
      write_diagram_listing(out, &d);
      write_diagram_listing(out, &next);
    });
  });
  EXPECT_EQ(status, 0);
  const std::string heading =
      "   index       dx     diam  x_start  y_start filled     size  shape   open     size  "
      "shape\n";
  const std::string branch_heading =
      "   first     last     root    con_L    con_x        y    lbl_x label\n";
  EXPECT_EQ(text,
            "\n\nschematic diagram from original digitized data\n"
            "by hand\n"
            "x: 0-0 um  y: 0-1  diameters: 0.5-3 um\n"
            "most distal branch: (none)\n"
            "labels suppressed\n"
            "diameters suppressed\n"
            "segment separation = 2 laser printer pixels\n"
            "branch separation = 1 * diam_max (diam_max = 3)\n"
            "scalebar length = 100 microns\n"
            "label height = 1.2 * branch separation\n"
            "description height = 0.02 * vertical extent of viewport\n"
            "max tag size = 0.9 * branch separation\n"
            "separation of overlapping tags = 0 * tag_size\n"
            "connection width = 0.4 * diam_min\n"
            "plotting destinations: (none)\n\n"
            "3 segments:\n\n" +
                heading +
                "       0        8        6        0        0\n"
                "       1      2.5        1        8        0      3     0.75      2\n"
                "       2      2.5        1     10.5        0                       "
                "      4     1.25      5\n"
                "\n0 branches:\n\n" +
                branch_heading +
                "\n\nschematic diagram from translated data\n"
                "\n"
                "x: 0-0 um  y: 0-0  diameters: 0-0 um\n"
                "most distal branch: (none)\n"
                "labels displayed\n"
                "diameters displayed\n"
                "segment separation = 0 laser printer pixels\n"
                "branch separation = 1 * diam_max (diam_max = 0 microns)\n"
                "scalebar length = 100 microns\n"
                "label height = 1.2 * branch separation\n"
                "description height = 0.02 * vertical extent of viewport\n"
                "max tag size = 0.9 * branch separation\n"
                "separation of overlapping tags = 0.5 * tag_size\n"
                "connection width = 0.4 * diam_min\n"
                "plotting destinations: graph\n\n"
                "1 segments:\n\n" +
                heading +
                "       0        1        1        0        0      7        1      1      8"
                "        1      2\n"
                "\n0 branches:\n\n" +
                branch_heading);
}

// Each section checks the stream at its end (the digitized data after every point line),
// so an unbuffered stream on a full device shows each section's own message.
class FullDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    full_ = std::fopen("/dev/full", "w");
    ASSERT_NE(full_, nullptr);
    // This has to come before any output to the stream. Without a buffer each write reaches the
    // device and fails at once; with one, short sections would seem to succeed until a later
    // flush.
    std::setvbuf(full_, nullptr, _IONBF, 0);
  }
  void TearDown() override { std::fclose(full_); }
  std::FILE* full_{};
};

TEST_F(FullDevice, EachSectionReportsItsWriteFailure) {
  Stages run;
  make_kalven_run(run);
  const Diagram diagram = diagram_settings(run.options);
  const auto failure = [](const std::function<void()>& fn) { return testing::failure_of(fn); };
  // All three sections write to the same failing stream, one after the other, and each must throw
  // its own message.
  EXPECT_EQ(
      failure([&] { write_digitized_data(full_, run.neuron, run.model, run.options); }).message,
      "error writing digitized data to verification file\n");
  EXPECT_EQ(
      failure([&] { write_translation_tables(full_, run.neuron, run.model, run.options); }).message,
      "error writing translation to verification file\n");
  const testing::Failure listing = failure([&] { write_diagram_listing(full_, &diagram); });
  EXPECT_EQ(listing.message, "error writing diagrams to verification file\n");
  EXPECT_EQ(listing.status, 1);
}

TEST_F(FullDevice, ReportStopsAtTheFirstFailingSection) {
  Stages run;
  make_kalven_run(run);
  int status = 0;
  // The whole of stderr is compared, so this also shows that no later section adds a message.
  EXPECT_EQ(testing::capture_stderr([&] {
              status = printed_status([&] {
                write_verification_report(full_, run.neuron, run.model, run.options, nullptr);
              });
            }),
            "error writing digitized data to verification file\n");
  EXPECT_EQ(status, 1);
}

TEST_F(FullDevice, WithoutTreesTheTablesReportTheEarlierFailure) {
  // Without trees there are no point lines, and so no check within the digitized data. Its failed
  // writes go unreported until the translation tables check the same stream, and the message names
  // those instead.
  const Stages run;
  int status = 0;
  EXPECT_EQ(testing::capture_stderr([&] {
              status = printed_status([&] {
                write_verification_report(full_, run.neuron, run.model, run.options, nullptr);
              });
            }),
            "error writing translation to verification file\n");
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace arborix
