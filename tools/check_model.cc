// check_model: checks a model file written by arborix, reading it as the simulator would and
// sharing no code with arborix (see model_check/model_check.h for what is checked).
//
//   check_model kalven|lorma|multi MODEL [--neurites=N] [--tree-points=N] [--exact-length]
//               [--region-lengths] [--d-lambda=F [--frequency=HZ] [--ra=OHM_CM] [--cm=UF_PER_CM2]]
//   check_model neuroml DOCUMENT [KALVEN_MODEL]
//
// --neurites: the file creates that many neurites; --tree-points, with --neurites: the sections
// hold the cell's points but its roots (none lost, none twice); --exact-length: the distances
// between the points add up to the header's length (for coordinates that the five digits of
// the data keep exactly). --region-lengths: prints the length of the sections in each of the
// lists axonal, basal and apical. --d-lambda: every nseg, the soma's included, is the one that
// the d_lambda rule gives for the section's points as written (f 100 Hz, Ra 75 ohm cm and cm
// 1 uF/cm2 unless given); --cm: also every section has that cm.
//
// Prints a line for each fault found (the first ten) and exits with 1 when there was any.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/model_check.h"
#include "model_check/neuroml_check.h"

namespace {

[[noreturn]] void usage() {
  std::fputs(
      "Usage: check_model kalven|lorma|multi MODEL [--neurites=N] [--tree-points=N]\n"
      "       [--exact-length] [--region-lengths]\n"
      "       [--d-lambda=F [--frequency=HZ] [--ra=OHM_CM] [--cm=UF_PER_CM2]]\n"
      "       check_model neuroml DOCUMENT [KALVEN_MODEL]\n",
      stderr);
  std::exit(2);
}

double number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) usage();
  return value;
}

long whole(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) usage();
  return value;
}

std::optional<std::string> file_text(const char* name) {
  std::ifstream file(name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) {
    std::perror(name);
    return std::nullopt;
  }
  return text;
}

// check_model neuroml DOCUMENT [KALVEN_MODEL]
int check_neuroml_files(int argc, char** argv) {
  if (argc > 4) usage();
  const std::optional<std::string> document = file_text(argv[2]);
  std::optional<std::string> model;
  if (argc == 4) model = file_text(argv[3]);
  if (!document || (argc == 4 && !model)) return 2;
  const std::vector<std::string> faults = model_check::check_neuroml(
      *document, model ? std::optional<std::string_view>(*model) : std::nullopt);
  for (std::size_t i = 0; i < faults.size() && i < 10; ++i) std::printf("%s\n", faults[i].c_str());
  return faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string_view syntax = argv[1];
  if (syntax == "neuroml") return check_neuroml_files(argc, argv);
  model_check::KalvenChecks checks;
  std::string lengths;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--neurites=")) {
      checks.neurites = whole(arg.substr(11));
    } else if (arg.starts_with("--tree-points=")) {
      checks.tree_points = whole(arg.substr(14));
    } else if (arg == "--exact-length") {
      checks.exact_length = true;
    } else if (arg == "--region-lengths") {
      checks.region_lengths = &lengths;
    } else if (arg.starts_with("--d-lambda=")) {
      checks.d_lambda = number(arg.substr(11));
    } else if (arg.starts_with("--frequency=")) {
      checks.frequency = number(arg.substr(12));
    } else if (arg.starts_with("--ra=")) {
      checks.ra = number(arg.substr(5));
    } else if (arg.starts_with("--cm=")) {
      checks.cm = number(arg.substr(5));
      checks.cm_set = true;
    } else {
      usage();
    }
  }
  if (syntax != "kalven" && syntax != "lorma" && syntax != "multi") usage();
  std::ifstream file(argv[2], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) {
    std::perror(argv[2]);
    return 2;
  }
  const std::vector<std::string> faults =
      syntax == "kalven" ? model_check::check_kalven(text, checks) : model_check::check_lorma(text);
  std::fputs(lengths.c_str(), stdout);
  for (std::size_t i = 0; i < faults.size() && i < 10; ++i) std::printf("%s\n", faults[i].c_str());
  return faults.empty() ? 0 : 1;
}
