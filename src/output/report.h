// The JSON report of one conversion (--report): what was read and written, how it ended, the
// soma, the neurites by region and in total, and every warning. Pipelines over whole archives
// read it instead of the messages.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/vocabulary.h"

namespace arborix {

// Areas are membrane as KALVEN measures it: the lateral surfaces of the frustums between
// consecutive 3-D points.
struct SomaReport {
  int points{};
  double area_um2{};
  double diameter_um{};  // of the equivalent cylinder, as the model header gives it
  double length_um{};
  bool stand_in{};
};

// The KALVEN sections of one region; `points` counts their 3-D points as the model lists
// them (each section's first point is where it starts on its parent).
struct RegionReport {
  int sections{};
  double length_um{};
  double area_um2{};
  long long points{};
};

enum class Region { axonal, basal, apical };
constexpr std::array<std::string_view, 3> kRegionNames{"axonal", "basal", "apical"};

// The region of a section's type; a legacy neurite is a dendrite and so basal.
constexpr Region region_of(NeuriteType type) {
  switch (type) {
    case NeuriteType::axon:
      return Region::axonal;
    case NeuriteType::apical:
      return Region::apical;
    case NeuriteType::dendrite:
      break;
  }
  return Region::basal;
}

// The neurites' totals: the sums of the regions, with the counts of the model header.
struct TotalsReport {
  int neurites{};
  int branches{};
  int sections{};
  int segments{};
  double length_um{};
  double area_um2{};
};

struct CellReport {
  SomaReport soma;
  std::array<RegionReport, 3> regions;  // by Region
  TotalsReport totals;
};

// `kalven`: the KALVEN division of the cell, whatever the output syntax; `segments`: the
// segments (or LORMA intervals) of the model file written.
CellReport cell_report(const Morphology& m, const Model& kalven, int segments);

struct ReportedWarning {
  std::string message;      // as printed, without its line end
  std::optional<int> line;  // of the input, where the warning names one
};

struct RunReport {
  std::string input;
  std::optional<InputSyntax> input_syntax;  // none when the input was never recognised
  std::vector<std::string> outputs;         // every file written whole
  int status{};
  std::string error;               // the message of a failed run, without its line end
  std::optional<CellReport> cell;  // none when the conversion did not get that far
  std::vector<ReportedWarning> warnings;
};

// One JSON object, indented, ending "\n". Bytes that are not UTF-8 in a name or message
// become U+FFFD.
std::string report_text(const RunReport& report);

// Passes every warning on to `next` and keeps it for the report, with the input line that
// it names ("... in line 8 ...") after the input's name.
class ReportedWarnings final : public WarningSink {
 public:
  ReportedWarnings(WarningSink& next, std::string input_name)
      : next_(next), input_name_(std::move(input_name)) {}
  void warn(WarningKind kind, std::string_view lines) override;
  std::vector<ReportedWarning> warnings;

 private:
  WarningSink& next_;
  std::string input_name_;
};

}  // namespace arborix
