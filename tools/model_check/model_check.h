// Checks a model file written by arborix, reading it as the simulator would and sharing no code
// with arborix: the faults found, each "line N: what" (or "what" for the file as a whole).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace model_check {

struct KalvenChecks {
  long neurites = -1;     // the file creates that many neurite arrays
  long tree_points = -1;  // with neurites: the sections hold the cell's points but its roots
  bool exact_length{};    // the distances between the points add up to the header's length
  // When above 0: every nseg, the soma's included, is the one the d_lambda rule gives for the
  // section's points as written, at this frequency, Ra and cm.
  double d_lambda{};
  double frequency = 100;
  double ra = 75;
  double cm = 1;
  bool cm_set{};  // every section has its cm of `cm`
  // When given: "axonal L\nbasal L\napical L\n", the length of the sections in each list.
  std::string* region_lengths{};
};

// KALVEN, in the plain form or as a class: the file loads to its end (program text wherever
// the simulator reads a statement, no procedure or statement too big, no byte that stops the
// reading); the data hold exactly what the code reads; every section attaches to an earlier one
// where it starts and has its Ra; every nseg is 1 to 32767 and they add up to the header's
// segment count less one; the section lists hold each section once, in the list of its type.
// A model touches no section of another cell. A class file creates no section when loaded; each
// object builds the whole cell on its own, and position() and connect2target() do what they
// promise.
std::vector<std::string> check_kalven(std::string_view text, const KalvenChecks& checks = {});

// LORMA and MULTI: the fcbs ranges are disjoint, each attached to an earlier index, and they,
// the dx statements and the diam statements each cover every index from 1 to the header's
// segment count less one exactly once; the procedures are numbered in order, cut at their size
// bounds and all called by geometry(); dx values and diameters are positive, and the dx values
// add up to the header's length; no byte stops the simulator's reading. MULTI, whose array
// names carry "[type]", is read as LORMA without it.
std::vector<std::string> check_lorma(std::string_view text);

}  // namespace model_check
