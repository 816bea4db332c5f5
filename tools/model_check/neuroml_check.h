// Checks a NeuroML document written by arborix on its own and against the KALVEN model of the
// same cell as the simulator loads it, sharing no code with arborix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model_check {

struct NmlPoint {
  double x = 0, y = 0, z = 0, diam = 0;
};

struct NmlSegment {
  long id = -1;
  std::optional<long> parent;
  std::optional<double> fraction;
  std::optional<NmlPoint> proximal;
  std::optional<NmlPoint> distal;
};

struct NmlGroup {
  std::string id;
  std::string lex_id;
  std::vector<long> members;
  std::vector<std::string> includes;
};

struct NmlDocument {
  std::string cell_id;
  std::string notes;  // entities resolved
  std::vector<NmlSegment> segments;
  std::vector<NmlGroup> groups;
  std::vector<std::string> faults;  // in the document's form
};

// The elements of a document as this program writes them: one start tag's attributes at a
// time, the notes' text, entities resolved.
NmlDocument read_neuroml(std::string_view text);

// The document alone: segments numbered from 0 in order, every parent earlier, one root,
// positive diameters, fractions from 0 to 1; cables that split the segments into runs in which
// each segment hangs from the one before and only the first gives a proximal point; every
// included group exists and "all" holds every segment.
// With the KALVEN model: its soma and each section are a cable of the same name (dendrite_1_3
// for dendrite_1[3]) with the same points (to the model's five digits) and nseg (in the notes);
// each cable hangs where the model connects its section (the soma's middle, a parent's end or
// start); the region groups hold the cables of the model's section lists (every neurite basal
// in a model without lists) and are as long as those sections.
std::vector<std::string> check_neuroml(std::string_view document,
                                       std::optional<std::string_view> kalven_model);

}  // namespace model_check
