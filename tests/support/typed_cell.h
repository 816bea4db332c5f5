// A cell as a typed reader (SWC, ASC) builds it, as a short record and as readable text, for
// comparing whole cells in tests; and such a cell read from text by the reader of the table.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "morph/morphology.h"
#include "output/swc_cell.h"
#include "output/swc_model.h"
#include "readers/imported_soma.h"
#include "readers/read_morphology.h"
#include "util/diagnostics.h"
#include "util/line_reader.h"

namespace arborix::testing {

struct TypedCell {
  std::string description;  // the comment lines before the data, each ending "\n"
  // The soma as the reader added it, before the soma is completed: its outline in tracing
  // order, or its points, and the note.
  ImportedSoma soma;
  // Each primary neurite as the SWC writer takes it (a neurite of one point is none).
  std::vector<SwcNeurite> neurites;
};

inline TypedCell typed_cell_of(const Morphology& m) {
  TypedCell cell;
  cell.description = m.description;
  cell.soma.note = m.soma_note;
  if (!m.outline.empty()) {
    const OutlinePoint* p = m.outline.handle;
    do {
      cell.soma.outline.push_back({p->x, p->y, p->z});
      p = p->prev;
    } while (p != m.outline.handle);
  }
  for (const SomaPoint& p : m.soma_points) cell.soma.points.push_back({{p.x, p.y, p.z}, p.diam});
  cell.neurites = swc_cell_of(m).neurites;
  return cell;
}

// The cell that the table's reader of `syntax` builds from `text`; the warnings go to
// `warnings`, a bad input throws its RunError.
inline TypedCell read_typed(InputSyntax syntax, LineReader& input, std::string_view name,
                            WarningSink& warnings) {
  const ReadContext context{name, false, nullptr, &warnings, syntax};
  for (const ReaderRow& row : reader_table()) {
    if (row.syntax == syntax) return typed_cell_of(row.read(input, 0, context));
  }
  return {};
}

inline TypedCell read_typed(InputSyntax syntax, std::string_view text, std::string_view name,
                            WarningSink& warnings) {
  LineReader input(text);
  return read_typed(syntax, input, name, warnings);
}

// How reading `text` fails: the RunError it throws, or status 0 and no message when it reads.
inline RunError read_failure(InputSyntax syntax, std::string_view text, std::string_view name) {
  CollectedWarnings warnings;
  try {
    read_typed(syntax, text, name, warnings);
  } catch (const RunError& error) {
    return error;
  }
  return {0, ""};
}

// Whether the lines of `text` decide for a syntax: the first verdict that is not undecided
// is yes.
inline bool recognised(Verdict (*recognise)(std::string_view line), std::string_view text) {
  LineReader lines(text);
  std::string_view line;
  while (lines.read(line)) {
    if (const Verdict verdict = recognise(line); verdict != Verdict::undecided) {
      return verdict == Verdict::yes;
    }
  }
  return false;
}

inline std::string shown_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string shown_point(Point3 at, double diam) {
  return shown_number(at.x) + " " + shown_number(at.y) + " " + shown_number(at.z) + " d" +
         shown_number(diam);
}

// "soma <note>" and its 3-D points, then per neurite "neurite <n> <type>" and its points with
// the index of their parent:
//   soma from 1 soma point
//     -5 0 0 d10
//   neurite 1 axon
//     0 -10 0 d2 ^-1
inline std::string cell_text(const TypedCell& cell) {
  std::string text;
  if (!cell.soma.points.empty()) {
    text += "soma " + cell.soma.note + "\n";
    for (const DiamPoint& p : cell.soma.points) text += "  " + shown_point(p.at, p.diam) + "\n";
  }
  for (std::size_t i = 0; i < cell.neurites.size(); ++i) {
    const SwcNeurite& neurite = cell.neurites[i];
    text += "neurite " + std::to_string(i + 1) + " " + std::string(name_of(neurite.type)) + "\n";
    for (const SwcNeuritePoint& p : neurite.points) {
      text += "  " + shown_point(p.at, p.diam) + " ^" + std::to_string(p.parent) + "\n";
    }
  }
  return text;
}

// Lateral area of the frusta between adjacent 3-D points.
inline double soma_area(const std::vector<DiamPoint>& points) {
  double area = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double r1 = points[i - 1].diam / 2;
    const double r2 = points[i].diam / 2;
    const double length = distance(points[i - 1].at, points[i].at);
    area += std::numbers::pi * (r1 + r2) * std::sqrt(length * length + (r1 - r2) * (r1 - r2));
  }
  return area;
}

}  // namespace arborix::testing
