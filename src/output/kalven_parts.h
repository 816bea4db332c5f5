// The pieces that the plain form and the class form of the KALVEN model file share: the
// create statements, the parameters each section is given, the section lists and the data
// blocks that the code reads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix::kalven {

// The simulator refuses a procedure or a statement past a fixed size: code comes in parts of
// at most this many neurites, and no statement names more sections than this.
constexpr std::size_t kNeuritesPerPart = 100;
constexpr std::size_t kNamesPerStatement = 1000;

// A neurite that the model creates: one without sections has no place in it.
struct Array {
  const Neurite* neurite{};
  int count() const { return static_cast<int>(neurite->sections.size()); }
  const std::string& name() const { return neurite->name; }
};

std::vector<Array> written_arrays(const Neurites& neurites);

// The arrays in parts of at most kNeuritesPerPart.
std::vector<std::span<const Array>> parts_of(const std::vector<Array>& arrays);

// "for i = 0,K name[i]": a statement after it runs in each section of the array.
std::string each_section(const Array& array);

// The create statements, "create    soma,\" and one array a line, then "\n\n".
void append_create(std::string& text, const std::vector<Array>& arrays);

// What every section is given, on `sections` ("soma" or each_section()): its Ra, and its cm
// when one is asked for.
void append_section_parameters(std::string& text, std::string_view indent,
                               std::string_view sections, const Options& options);

// "LIST = new SectionList()" for every section list.
void append_new_section_lists(std::string& text, std::string_view indent);

// `sections` ("soma" or each_section()) join a section list: every section `all`, the soma
// `somatic`.
void append_in_list(std::string& text, std::string_view indent, std::string_view sections,
                    std::string_view list);

// Each section of the array joins the list of its region, a run of sections of one region
// at a time: "for i = FIRST,LAST name[i] LIST.append()".
void append_in_region_lists(std::string& text, std::string_view indent, const Array& array);

// "\n\n/*" or the like, the dash rule, then `after`.
void put_rule(std::FILE* out, std::string_view before, std::string_view after);

// The data blocks: the soma points, every section's nseg and points, every section's parent
// and position. A heading that no number follows is a comment, as the reading goes on there.
// Returns how many diameters were written negative (the spine points that chkspine counts).
long write_data_blocks(std::FILE* out, const Morphology& m, const std::vector<Array>& arrays,
                       ProgressSink* progress);

}  // namespace arborix::kalven
