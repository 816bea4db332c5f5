// Reading back a NeuroML document as this program writes it: the cell's id, its notes, the
// segments and the segment groups, with the lengths NeuroML gives them (a segment without a
// proximal point starts at its parent's distal one).
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace arborix::testing {

struct NmlPoint {
  double x = 0, y = 0, z = 0, diam = 0;
};

// A segment as its tags fill it in. The parent stays -1 for a root, and fraction and proximal stay
// empty unless the document gives them, so a test can tell a missing value from a written 0.
struct NmlSegment {
  long id = -1;
  long parent = -1;  // none
  std::optional<double> fraction;
  std::optional<NmlPoint> proximal;
  NmlPoint distal;
};

struct NmlGroup {
  std::string id;
  std::string lex_id;
  std::vector<long> members;
  std::vector<std::string> includes;
};

struct NmlDocument {
  std::string document_id;
  std::string cell_id;
  std::string morphology_id;
  std::string notes;  // entities resolved
  std::vector<NmlSegment> segments;
  std::vector<NmlGroup> groups;

  // The first group with this id, or null when there is none. The pointer leads into groups, so it
  // holds only while that vector is unchanged.
  const NmlGroup* group(std::string_view id) const {
    for (const NmlGroup& g : groups) {
      if (g.id == id) return &g;
    }
    return nullptr;
  }
  // Ids run from 0, so a segment's id is its index.
  NmlPoint proximal_of(const NmlSegment& s) const {
    if (s.proximal) return *s.proximal;
    // The parent's id is used directly as an index. A root must therefore carry its own proximal
    // point: its parent of -1 turns into a huge index, and at() throws std::out_of_range.
    return segments.at(static_cast<std::size_t>(s.parent)).distal;
  }
  double length(const NmlSegment& s) const {
    const NmlPoint a = proximal_of(s);
    return std::sqrt((a.x - s.distal.x) * (a.x - s.distal.x) +
                     (a.y - s.distal.y) * (a.y - s.distal.y) +
                     (a.z - s.distal.z) * (a.z - s.distal.z));
  }
  // The segments of a group and of the groups it includes, each once.
  std::set<long> members_of(std::string_view id) const {
    // The set drops duplicates, so a segment reached both directly and through an included group
    // appears once. An unknown id gives an empty set. The recursion ends only if no group includes
    // itself, directly or through others.
    std::set<long> found;
    const NmlGroup* g = group(id);
    if (g == nullptr) return found;
    found.insert(g->members.begin(), g->members.end());
    for (const std::string& included : g->includes) {
      const std::set<long> more = members_of(included);
      found.insert(more.begin(), more.end());
    }
    return found;
  }
  double group_length(std::string_view id) const {
    double sum = 0;
    for (const long member : members_of(id))
      sum += length(segments.at(static_cast<std::size_t>(member)));
    return sum;
  }
};

// One pass from left to right that never rescans what it has put out: "&amp;lt;" becomes "&lt;"
// and not "<". An entity outside the table is copied as it stands.
inline std::string nml_unescaped(std::string_view s) {
  static const std::pair<std::string_view, std::string_view> entities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#13;", "\r"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [name, text] : entities) {
      if (s.substr(i, name.size()) == name) {
        out += text;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(s[i++]);
  }
  return out;
}

// A start tag: its name and attributes.
struct NmlTag {
  std::string name;
  std::map<std::string, std::string> attributes;

  bool has(const std::string& key) const { return attributes.count(key) != 0; }
  // A missing attribute gives a reference to one shared empty string, which outlives the call;
  // number and integer then yield 0. Use has() where absent and 0 must differ.
  const std::string& at(const std::string& key) const {
    static const std::string none;
    const auto it = attributes.find(key);
    return it == attributes.end() ? none : it->second;
  }
  double number(const std::string& key) const { return std::strtod(at(key).c_str(), nullptr); }
  long integer(const std::string& key) const { return std::atol(at(key).c_str()); }
};

// The tag that starts at text[at] == '<'; `at` moves past it.
inline NmlTag nml_tag(std::string_view text, std::size_t& at) {
  NmlTag tag;
  if (at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '?')) {
    // `at` rests on the '>' and the tag keeps its empty name, which matches no branch in
    // parse_neuroml.
    at = text.find('>', at);  // an end tag or the declaration
    return tag;
  }
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != ' ' && text[i] != '>' && text[i] != '/') ++i;
  tag.name = std::string(text.substr(at + 1, i - at - 1));
  // Each round takes one name="value" pair, with no spaces around the '='. For id="3" the '=' is
  // at offset 2, the value starts at 4 and its closing quote is at 5, so the next round starts at
  // 6. Because a value is skipped whole, a '>' or '/' inside the quotes doesn't end the tag; a '/'
  // outside them, as in "/>", is passed over.
  while (i < text.size() && text[i] != '>') {
    if (text[i] == ' ' || text[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t eq = text.find('=', i);
    const std::size_t end = text.find('"', eq + 2);
    tag.attributes[std::string(text.substr(i, eq - i))] =
        nml_unescaped(text.substr(eq + 2, end - eq - 2));
    i = end + 1;
  }
  at = i;
  return tag;
}

inline NmlPoint nml_point(const NmlTag& e) {
  return {e.number("x"), e.number("y"), e.number("z"), e.number("diameter")};
}

// Every start tag in document order, and the notes' text.
inline NmlDocument parse_neuroml(std::string_view text) {
  NmlDocument doc;
  const std::size_t notes = text.find("<notes>");
  if (notes != std::string_view::npos) {
    // 7 is the length of "<notes>".
    const std::size_t start = notes + 7;
    doc.notes = nml_unescaped(text.substr(start, text.find("</notes>") - start));
  }
  // nml_tag leaves `at` on the tag's '>' or at the end of the text, so each search starts beyond
  // the '<' just handled and the loop must end.
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    const NmlTag e = nml_tag(text, at);
    const std::string& name = e.name;
    if (name == "neuroml") doc.document_id = e.at("id");
    if (name == "cell") doc.cell_id = e.at("id");
    if (name == "morphology") doc.morphology_id = e.at("id");
    // The segment is added at its start tag, before its children are seen. The parent, proximal
    // and distal tags that follow fill in the last segment, so they must come after a segment tag.
    if (name == "segment") doc.segments.push_back({e.integer("id"), -1, {}, {}, {}});
    if (name == "parent") {
      doc.segments.back().parent = e.integer("segment");
      if (e.has("fractionAlong")) doc.segments.back().fraction = e.number("fractionAlong");
    }
    if (name == "proximal") doc.segments.back().proximal = nml_point(e);
    if (name == "distal") doc.segments.back().distal = nml_point(e);
    // Groups work the same way: member and include tags belong to the group opened last.
    if (name == "segmentGroup") doc.groups.push_back({e.at("id"), e.at("neuroLexId"), {}, {}});
    if (name == "member") doc.groups.back().members.push_back(e.integer("segment"));
    if (name == "include") doc.groups.back().includes.push_back(e.at("segmentGroup"));
  }
  return doc;
}

}  // namespace arborix::testing
