#include "output/kalven_names.h"

#include <algorithm>

namespace arborix::kalven {
namespace {

// The words of the language: a statement or a declaration begins with them.
constexpr std::string_view kKeywords =
    "proc func obfunc return local localobj if else for while break continue stop forall "
    "forsec ifsec begintemplate endtemplate public external create access connect insert "
    "uninsert objref objectvar strdef new this double print read delete setpointer iterator "
    "iterator_statement help";

// The simulator's classes, functions and variables that the code of either form calls.
constexpr std::string_view kSimulatorNames =
    "Vector List SectionList NetCon nil fscan pt3dadd pt3dclear pt3dchange x3d y3d z3d diam3d "
    "n3d numarg printf setSpineArea v nseg Ra cm threshold append";

// What the code of either form defines besides its sections, lists and public members: its
// procedures and the variables they work with.
constexpr std::string_view kDefinedNames = "init geometry points_from_data chkspine i j n k c nc";

// Whether the name is one of the words, separated by spaces.
bool among(std::string_view words, std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t at = words.find(name); at != std::string_view::npos;
       at = words.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || words[at - 1] == ' ') && (end == words.size() || words[end] == ' ')) {
      return true;
    }
  }
  return false;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "stem_N": N one or more digits.
bool numbered(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || name.size() < stem.size() + 2 || name[stem.size()] != '_') {
    return false;
  }
  name.remove_prefix(stem.size() + 1);
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool valid_class_name(std::string_view name) {
  if (name.empty() || !letter(name.front())) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

bool used_in_model(std::string_view name) {
  if (name == kSoma || among(kSectionLists, name) || among(kClassMembers, name) ||
      among(kDefinedNames, name) || among(kKeywords, name) || among(kSimulatorNames, name)) {
    return true;
  }
  for (const NeuriteType t : {NeuriteType::dendrite, NeuriteType::axon, NeuriteType::apical}) {
    if (numbered(name, name_of(t))) return true;
  }
  return numbered(name, kGeometryPart) || numbered(name, kTopologyPart);
}

}  // namespace arborix::kalven
