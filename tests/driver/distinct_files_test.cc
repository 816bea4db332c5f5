/*
 * Checks that clashing_files refuses a run in which two of the named files are one and the same,
 * or in which one of them is a diagram file that the drawings would replace, and that it lets
 * other runs pass. A test describes a run as a Names value; options_of turns it into Options, and
 * clash returns the message, empty when nothing clashes. Real files are used, since links,
 * roundabout paths, devices and redirected streams decide the answer, not spelling.
 */
#include "driver/distinct_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_directory.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

// One run, reduced to the settings that matter here. A null pointer means that the option was not
// given, so a case spells out just what it sets. The pointers are not owned and must outlive the
// call to clash.
struct Names {
  const char* input = "cell.swc";
  const char* output{};  // standard output
  const char* verify{};  // no report
  const char* picture{};
  const char* report{};   // no JSON report
  const char* figures{};  // diagram files in the current directory
  bool draw{};
};

Options options_of(const Names& n) {
  Options o;
  o.input_name = n.input;
  o.input_is_stdin = std::string(n.input) == "-";
  // The name and its flag are set together, because these Options do not pass through
  // complete_options. A null output leaves both at their defaults.
  if (n.output != nullptr) {
    o.output_name = n.output;
    o.output_is_stdout = false;
  }
  if (n.verify != nullptr) {
    o.verify = true;
    o.verify_name = n.verify;
  }
  if (n.picture != nullptr) o.picture_name = n.picture;
  if (n.report != nullptr) o.report_name = n.report;
  if (n.figures != nullptr) o.figures_folder = n.figures;
  // One switch sets all four drawing options, so these cases do not tell which of them brings the
  // diagram files into play.
  o.draw_input = o.draw_output = o.to_fig = o.to_graph = n.draw;
  return o;
}

std::string clash(const Names& n) {
  const std::optional<RunError> error = clashing_files(options_of(n));
  if (!error) return "";
  EXPECT_EQ(error->status, 1);
  return error->message;
}

TEST(DistinctFiles, AnOutputOverTheInputOrAnotherOutputIsNamedWithBoth) {
  testing::ScratchDirectory scratch;
  std::ofstream("cell.swc") << "1 1 0 0 0 1 -1\n";
  std::ofstream("old.hoc") << "old model\n";
  fs::create_symlink("cell.swc", "link.swc");
  // The directory must exist for sub/../cell.swc to lead anywhere: the system looks up sub before
  // it steps back out.
  fs::create_directory("sub");
  // Kept in a variable because a case below stores only its c_str() pointer, which must stay valid
  // until the loop has run.
  const std::string absolute = (fs::current_path() / "cell.swc").string();
  struct Case {
    Names names;
    std::string message;
  };
  const Case cases[] = {
      {{.output = "cell.swc"},
       "arborix: the model file cell.swc is the same file as the input cell.swc; nothing is "
       "written\n"},
      {{.input = "./cell.swc", .output = "sub/../cell.swc"},
       "arborix: the model file sub/../cell.swc is the same file as the input ./cell.swc; "
       "nothing is written\n"},
      {{.input = "link.swc", .output = absolute.c_str()},
       "arborix: the model file " + absolute +
           " is the same file as the input link.swc; nothing is written\n"},
      {{.verify = "cell.swc"},
       "arborix: the verification report cell.swc is the same file as the input cell.swc; "
       "nothing is written\n"},
      {{.output = "old.hoc", .picture = "./old.hoc"},
       "arborix: the picture ./old.hoc is the same file as the model file old.hoc; nothing is "
       "written\n"},
      // Files that do not exist yet are compared by where they would be.
      {{.output = "new.hoc", .verify = "sub/../new.hoc"},
       "arborix: the verification report sub/../new.hoc is the same file as the model file "
       "new.hoc; nothing is written\n"},
      {{.verify = "new.svg", .picture = "./new.svg"},
       "arborix: the picture ./new.svg is the same file as the verification report new.svg; "
       "nothing is written\n"},
      // The drawings delete and replace every diagram file of the current directory.
      {{.output = "in2.svg", .draw = true},
       "arborix: the model file in2.svg is one of the diagram files that --graph and --fig "
       "replace; nothing is written\n"},
      // ... or of the folder they go into, made or still to be made.
      {{.output = "sub/in2.svg", .figures = "sub/", .draw = true},
       "arborix: the model file sub/in2.svg is one of the diagram files that --graph and --fig "
       "replace; nothing is written\n"},
      {{.output = "figs/in2.svg", .figures = "./figs", .draw = true},
       "arborix: the model file figs/in2.svg is one of the diagram files that --graph and "
       "--fig replace; nothing is written\n"},
      {{.output = "old.json", .report = "sub/../old.json"},
       "arborix: the JSON report sub/../old.json is the same file as the model file old.json; "
       "nothing is written\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clash(c.names), c.message) << c.names.input;
  }
  // Also when the name takes a way round to it.
  const std::string input = "../" + fs::current_path().filename().string() + "/out1.gph";
  // From a directory /tmp/x the name is ../x/out1.gph, which leaves the directory and comes back.
  // The file is not made, and this time the input is the one at risk.
  EXPECT_EQ(clash({.input = input.c_str(), .draw = true}),
            "arborix: the input " + input +
                " is one of the diagram files that --graph and --fig replace; nothing is "
                "written\n");
}

TEST(DistinctFiles, DistinctFilesStandardStreamsAndDevicesPass) {
  testing::ScratchDirectory scratch;
  std::ofstream("cell.swc") << "1 1 0 0 0 1 -1\n";
  std::ofstream("copy.swc") << "1 1 0 0 0 1 -1\n";
  fs::create_directory("sub");
  // The empty case is the plain run from cell.swc to standard output. /dev/null may be both model
  // file and report, unlike an ordinary file, and in2.svg is refused only when drawings go to its
  // directory.
  const Names passing[] = {
      {},
      {.output = "copy.swc", .verify = "verify.txt", .picture = "cell.svg"},
      {.output = "sub/cell.swc"},  // the same name in another directory
      {.input = "-", .output = "cell.hoc"},
      {.output = "/dev/null", .verify = "/dev/null", .picture = "/dev/null.svg"},
      {.output = "/dev/null", .verify = "/dev/null"},
      {.output = "in2.svg"},                                  // no drawing asked for
      {.output = "in2.svg", .figures = "sub", .draw = true},  // the drawings go elsewhere
      {.output = "sub/in2.svg", .draw = true},                // not in the current directory
  };
  for (const Names& n : passing) {
    EXPECT_EQ(clash(n), "") << (n.output != nullptr ? n.output : n.input);
  }
}

// Standard input or output redirected from or to a file is that file.
class Redirected {
 public:
  // Duplicates the stream's descriptor before dup2 replaces it, so that the destructor can bring
  // it back. The newly opened descriptor can be closed at once, as the stream then refers to the
  // same open file. The mode 0644 counts only when the flags contain O_CREAT.
  Redirected(int stream, const char* name, int flags) : stream_(stream), saved_(::dup(stream)) {
    const int fd = ::open(name, flags, 0644);
    ::dup2(fd, stream_);
    ::close(fd);
  }
  ~Redirected() {
    ::dup2(saved_, stream_);
    ::close(saved_);
  }
  // A copy would restore and close the same saved descriptor a second time.
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  int stream_;
  int saved_;
};

TEST(DistinctFiles, StandardStreamsAreTheFilesTheyAreRedirectedTo) {
  testing::ScratchDirectory scratch;
  std::ofstream("cell.swc") << "1 1 0 0 0 1 -1\n";
  std::string from_input;
  std::string other_output;
  {
    const Redirected input(0, "cell.swc", O_RDONLY);
    from_input = clash({.input = "-", .output = "cell.swc"});
    other_output = clash({.input = "-", .output = "other.hoc"});
  }
  EXPECT_EQ(from_input,
            "arborix: the model file cell.swc is the same file as the input (standard input); "
            "nothing is written\n");
  EXPECT_EQ(other_output, "");
  // Declared outside the block so that the comparisons run once standard output is back:
  // GoogleTest prints failures there, and they would otherwise go into out.txt.
  std::string into_output;
  std::string device;
  {
    const Redirected output(1, "out.txt", O_WRONLY | O_CREAT | O_TRUNC);
    into_output = clash({.verify = "out.txt"});
    device = clash({.verify = "/dev/null", .picture = "/dev/null"});
  }
  EXPECT_EQ(into_output,
            "arborix: the verification report out.txt is the same file as the model file "
            "(standard output); nothing is written\n");
  EXPECT_EQ(device, "");
}

}  // namespace
}  // namespace arborix
