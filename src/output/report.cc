/*
 * Collects the figures of a cell and writes the result of a run as JSON. cell_report adds each
 * section to its region and then sums the regions into the totals; report_text sets the keys in a
 * fixed order, which ordered_json keeps. ReportedWarnings stores each warning for that report and
 * passes it on to the next sink.
 */
#include "output/report.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "morph/membrane.h"

namespace arborix {
namespace {

using nlohmann::ordered_json;

// The enum value is the index into regions, and cell_json pairs the same index with kRegionNames,
// so the two orders must agree.
RegionReport& add_region(CellReport& report, Region region) {
  return report.regions[static_cast<std::size_t>(region)];
}

// Length and area are those of the 3-D points the model writes, as KALVEN measures the
// loaded section: a legacy layout's connecting steps count, as they do in the simulation.
void add_section(RegionReport& region, const Section& section) {
  ++region.sections;
  region.points += static_cast<long long>(section.n_points);
  // Length and area need two points, so the first is only remembered. A section of one point
  // raises the counts but adds no length or area.
  bool first = true;
  XyzdPoint before;
  for_each_xyzd(section, [&](const XyzdPoint& p) {
    if (!first) {
      const double piece = distance({before.x, before.y, before.z}, {p.x, p.y, p.z});
      region.length_um += piece;
      region.area_um2 += frustum_area(before.diam, p.diam, piece);
    }
    before = p;
    first = false;
  });
}

ordered_json region_json(const RegionReport& r) {
  return {{"sections", r.sections},
          {"length_um", r.length_um},
          {"area_um2", r.area_um2},
          {"points", r.points}};
}

ordered_json cell_json(const CellReport& c) {
  ordered_json regions = ordered_json::object();
  for (std::size_t i = 0; i < kRegionNames.size(); ++i) {
    regions[std::string(kRegionNames[i])] = region_json(c.regions[i]);
  }
  return {{"soma",
           {{"points", c.soma.points},
            {"area_um2", c.soma.area_um2},
            {"diameter_um", c.soma.diameter_um},
            {"length_um", c.soma.length_um},
            {"stand_in", c.soma.stand_in}}},
          {"regions", regions},
          {"totals",
           {{"neurites", c.totals.neurites},
            {"branches", c.totals.branches},
            {"sections", c.totals.sections},
            {"segments", c.totals.segments},
            {"length_um", c.totals.length_um},
            {"area_um2", c.totals.area_um2}}}};
}

// Trailing line feeds and carriage returns go, but only line feeds at the front: "\nbad point\r\n"
// becomes "bad point".
std::string without_line_end(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return std::string(text);
}

// The number after the first "line " in `text`.
std::optional<int> line_named(std::string_view text) {
  for (std::size_t at = text.find("line "); at != std::string_view::npos;
       at = text.find("line ", at + 1)) {
    std::size_t i = at + 5;
    long long line = 0;
    // The bound stops the digits long before a long long could overflow. A number cut off here is
    // still far above the int limit tested below, so it is refused.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           line < 1'000'000'000'000) {
      line = line * 10 + (text[i++] - '0');
    }
    if (i > at + 5 && line <= 2'147'483'647) return static_cast<int>(line);
  }
  return std::nullopt;
}

}  // namespace

CellReport cell_report(const Morphology& m, const Model& kalven, int segments) {
  CellReport report;
  report.soma = {m.n_soma_points(), soma_membrane_area(m.soma_points), m.soma_diam, m.soma_length,
                 m.soma_stand_in};
  for (const Neurite& neurite : kalven.neurites) {
    for (const Section& section : neurite.sections) {
      add_section(add_region(report, region_of(section.region)), section);
    }
  }
  // Sections, length and area are sums over the regions and so leave out the soma, whose area is
  // reported apart. The segment count is the caller's.
  TotalsReport& totals = report.totals;
  totals.neurites = kalven.n_neurites;
  totals.branches = m.n_branches;
  totals.segments = segments;
  for (const RegionReport& region : report.regions) {
    totals.sections += region.sections;
    totals.length_um += region.length_um;
    totals.area_um2 += region.area_um2;
  }
  return report;
}

std::string report_text(const RunReport& report) {
  ordered_json json;
  json["input"] = report.input;
  json["input_syntax"] = report.input_syntax ? ordered_json(name_of(*report.input_syntax).option)
                                             : ordered_json(nullptr);
  json["outputs"] = report.outputs;
  json["status"] = report.status;
  if (!report.error.empty()) json["error"] = report.error;
  if (report.cell) {
    const ordered_json cell = cell_json(*report.cell);
    // The cell's objects become keys of the top level. items() refers to its object, so cell must
    // be a named value that outlives the loop.
    for (const auto& [key, value] : cell.items()) json[key] = value;
  } else {
    // Without a cell the same three keys are still there, as null, so a reader finds them in every
    // report.
    for (const char* key : {"soma", "regions", "totals"}) json[key] = nullptr;
  }
  ordered_json warnings = ordered_json::array();
  for (const ReportedWarning& w : report.warnings) {
    ordered_json entry = {{"message", w.message}};
    if (w.line) entry["line"] = *w.line;
    warnings.push_back(std::move(entry));
  }
  json["warnings"] = std::move(warnings);
  // Messages and file names may hold broken UTF-8, on which dump throws by default; this handler
  // puts U+FFFD in its place.
  return json.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

void ReportedWarnings::warn(WarningKind kind, std::string_view lines) {
  std::string message = without_line_end(lines);
  // The name of the input comes first in a warning about it, and may hold any word.
  std::string_view rest = message;
  const std::string named = warning_prefix(input_name_);
  if (rest.starts_with(named)) rest.remove_prefix(named.size());
  // rest is a view into message, so the line has to be found before message is moved away.
  std::optional<int> line = line_named(rest);
  warnings.push_back({std::move(message), line});
  // The next sink gets the lines as they came, line ends included.
  next_.warn(kind, lines);
}

}  // namespace arborix
