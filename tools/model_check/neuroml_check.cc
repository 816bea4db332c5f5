/*
 * Reads a NeuroML document into flat lists of segments and groups, checks those lists by
 * themselves and then, if a KALVEN model is given, against the sections that loading it creates.
 * read_neuroml() goes through the start tags in file order, and take() adds each child tag to the
 * segment or group opened last. check_neuroml() stops after any stage that found faults, because
 * the later ones use segment ids as indices and expect cables that are not empty. check_against()
 * pairs cables with sections by position before it compares points, lengths, attachment, nseg and
 * region groups.
 */
#include "model_check/neuroml_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_check/kalven_reader.h"
#include "model_check/neuroml_queries.h"

namespace model_check {
namespace {

// The neuroLexId that tells a cable, the counterpart of one section, from the other groups.
constexpr std::string_view kCable = "sao864921383";

std::string unescaped(std::string_view s) {
  // The text is read once from left to right and replaced text is not read again, so "&amp;lt;"
  // gives "&lt;" and not "<". An entity outside this table is copied as it stands.
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#13;", "\r"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [entity, text] : kEntities) {
      if (s.substr(i, entity.size()) == entity) {
        out += text;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

struct Tag {
  std::string name;
  // The transparent comparison lets find() look up a string_view without building a string.
  std::map<std::string, std::string, std::less<>> attributes;

  const std::string* find(std::string_view key) const {
    const auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &it->second;
  }
};

// The start tag at text[at] == '<' (an end tag or declaration has no name); `at` moves to its
// '>'. False for a tag this reader cannot take apart.
bool read_tag(std::string_view text, std::size_t& at, Tag& tag) {
  // The caller uses one Tag for the whole document, so old attributes must go first. An end tag
  // leaves the name empty, and take() passes over it.
  tag = {};
  if (at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '?')) {
    at = text.find('>', at);
    return at != std::string_view::npos;
  }
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != ' ' && text[i] != '>' && text[i] != '/') ++i;
  tag.name = std::string(text.substr(at + 1, i - at - 1));
  while (i < text.size() && text[i] != '>') {
    // The slash of a self-closing tag is skipped like a blank, so both kinds of start tag give the
    // same Tag.
    if (text[i] == ' ' || text[i] == '/' || text[i] == '\n') {
      ++i;
      continue;
    }
    // A value must stand in double quotes directly after the equals sign. Reading jumps from quote
    // to quote, so a '>' inside a value does not end the tag.
    const std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '"') return false;
    const std::size_t end = text.find('"', eq + 2);
    if (end == std::string_view::npos) return false;
    tag.attributes[std::string(text.substr(i, eq - i))] =
        unescaped(text.substr(eq + 2, end - eq - 2));
    i = end + 1;
  }
  at = i;
  return i < text.size();
}

bool number(const Tag& tag, std::string_view key, double& value) {
  const std::string* text = tag.find(key);
  if (text == nullptr) return false;
  // The number must use up the whole attribute, so "12um" is refused. from_chars() also accepts
  // "inf" and "nan", which the last test rejects.
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return ec == std::errc() && end == text->data() + text->size() && std::isfinite(value);
}

bool whole(const Tag& tag, std::string_view key, long& value) {
  const std::string* text = tag.find(key);
  if (text == nullptr) return false;
  // "3.0" is refused because ".0" is left over, and a number too large for long is reported
  // through ec.
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  return ec == std::errc() && end == text->data() + text->size();
}

// Needs all four attributes; a point with one missing or malformed is no point at all.
std::optional<NmlPoint> point(const Tag& tag) {
  NmlPoint p;
  if (!number(tag, "x", p.x) || !number(tag, "y", p.y) || !number(tag, "z", p.z) ||
      !number(tag, "diameter", p.diam)) {
    return std::nullopt;
  }
  return p;
}

// Takes one start tag into the document.
void take(NmlDocument& doc, const Tag& tag) {
  // Nesting is not tracked: a child belongs to the last segment or group seen, so the result
  // depends on taking the tags in file order.
  const std::string& name = tag.name;
  const auto bad = [&](const std::string& what) { doc.faults.push_back(name + ": " + what); };
  if (name == "cell") {
    if (const std::string* id = tag.find("id")) doc.cell_id = *id;
  } else if (name == "segment") {
    long id = -1;
    if (!whole(tag, "id", id)) bad("no id");
    // Stored even without a valid id, so that the tags inside it do not attach to the segment
    // before.
    doc.segments.push_back({id, {}, {}, {}, {}});
  } else if (name == "parent" || name == "proximal" || name == "distal") {
    if (doc.segments.empty()) return bad("outside a segment");
    NmlSegment& s = doc.segments.back();
    if (name == "parent") {
      long parent = -1;
      if (!whole(tag, "segment", parent)) bad("no segment");
      s.parent = parent;
      double fraction = 0;
      // Stored only when written, as check_groups() must tell a missing fraction from a given one.
      if (tag.find("fractionAlong") != nullptr) {
        if (!number(tag, "fractionAlong", fraction)) bad("fractionAlong not a number");
        s.fraction = fraction;
      }
    } else {
      const std::optional<NmlPoint> p = point(tag);
      if (!p) bad("not a point");
      (name == "proximal" ? s.proximal : s.distal) = p;
    }
  } else if (name == "segmentGroup") {
    const std::string* id = tag.find("id");
    const std::string* lex = tag.find("neuroLexId");
    doc.groups.push_back({id ? *id : "", lex ? *lex : "", {}, {}});
  } else if (name == "member" || name == "include") {
    if (doc.groups.empty()) return bad("outside a group");
    if (name == "member") {
      long member = -1;
      if (!whole(tag, "segment", member)) bad("no segment");
      doc.groups.back().members.push_back(member);
    } else {
      const std::string* group = tag.find("segmentGroup");
      doc.groups.back().includes.push_back(group ? *group : "");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The document alone

struct Report {
  // The faults carry no line number, because the lists built from the tags do not keep one.
  std::vector<std::string> faults;
  void fault(const std::string& what) { faults.push_back(what); }
};

std::string id_text(long id) {
  return "segment " + std::to_string(id);
}

void check_segments(Report& r, const NmlDocument& doc) {
  if (doc.segments.empty()) r.fault("no segment");
  for (std::size_t i = 0; i < doc.segments.size(); ++i) {
    const NmlSegment& s = doc.segments[i];
    const std::string at = id_text(s.id);
    // From here on an id is also the index into doc.segments. Once the two part, nothing further
    // can be looked up reliably, so the check ends.
    if (s.id != static_cast<long>(i)) {
      r.fault(at + " where segment " + std::to_string(i) + " is due");
      return;
    }
    if (!s.distal) r.fault(at + " has no distal point");
    // Every parent has a smaller id than its child, so the segments form one tree that leads back
    // to segment 0 and can hold no cycle.
    if (i == 0 ? s.parent.has_value() : !s.parent || *s.parent < 0 || *s.parent >= s.id) {
      r.fault(at + (i == 0 ? " has a parent" : " does not hang from an earlier segment"));
    }
    if (i == 0 && !s.proximal) r.fault(at + ", the root, has no proximal point");
    if (s.fraction && !(*s.fraction >= 0 && *s.fraction <= 1)) r.fault(at + ": fractionAlong");
    for (const auto& p : {s.proximal, s.distal}) {
      if (p && !(p->diam > 0)) r.fault(at + ": a diameter not above 0");
    }
  }
}

// The pointers lead into doc.groups and hold while the document is unchanged. File order is kept,
// as check_against() pairs cables with sections by it.
std::vector<const NmlGroup*> cables_of(const NmlDocument& doc) {
  std::vector<const NmlGroup*> cables;
  for (const NmlGroup& g : doc.groups) {
    if (g.lex_id == kCable) cables.push_back(&g);
  }
  return cables;
}

void check_groups(Report& r, const NmlDocument& doc) {
  // How many cables hold each segment; the cables must divide the segments among them, so every
  // count has to end at 1.
  std::vector<int> held(doc.segments.size(), 0);
  for (const NmlGroup* cable : cables_of(doc)) {
    if (cable->members.empty()) r.fault("the cable " + cable->id + " is empty");
    for (std::size_t k = 0; k < cable->members.size(); ++k) {
      const long id = cable->members[k];
      // Such an id would index outside held and doc.segments.
      if (id < 0 || id >= static_cast<long>(doc.segments.size())) {
        r.fault("the cable " + cable->id + " lists " + id_text(id));
        return;
      }
      ++held[static_cast<std::size_t>(id)];
      const NmlSegment& s = doc.segments[static_cast<std::size_t>(id)];
      // A cable is an unbranched run. For members 7, 8, 9 the first carries its own proximal
      // point, 8 has parent 7 and 9 has parent 8, and neither of these may have a proximal point
      // or a fraction, as each starts where the one before ends.
      if (k == 0) {
        if (!s.proximal) r.fault("the cable " + cable->id + " begins without a proximal point");
      } else if (id != cable->members[k - 1] + 1 || s.parent != id - 1 || s.proximal ||
                 s.fraction) {
        r.fault("the cable " + cable->id + ": " + id_text(id) +
                " does not continue the one before");
      }
    }
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i] != 1)
      r.fault(id_text(static_cast<long>(i)) + " is in " + std::to_string(held[i]) + " cables");
  }
  // All ids are collected before the includes are looked up, so a group may include one that
  // stands later in the document.
  std::set<std::string> ids;
  for (const NmlGroup& g : doc.groups) {
    if (!ids.insert(g.id).second) r.fault("two groups " + g.id);
  }
  for (const NmlGroup& g : doc.groups) {
    for (const std::string& included : g.includes) {
      if (ids.count(included) == 0) r.fault("the group " + g.id + " includes no group " + included);
    }
  }
  if (members_of(doc, "all").size() != doc.segments.size()) r.fault("all lacks segments");
}

// ---------------------------------------------------------------------------------------------
// Against the KALVEN model

// The cable of a KALVEN section: "dendrite_1_3" for "dendrite_1[3]".
std::string cable_name(std::string_view section) {
  std::string name(section);
  const std::size_t open = name.find('[');
  // Replaces the opening bracket and drops the last character, taken to be the closing one. A name
  // without brackets, such as "soma", stays as it is.
  if (open != std::string::npos) {
    name[open] = '_';
    name.pop_back();
  }
  return name;
}

// The model writes five significant digits.
bool near_written(double model, double document) {
  // 123.456 written as 123.46 is off by 0.004, within the 0.0074 allowed. The small constant
  // covers values at or near zero.
  return std::fabs(model - document) <= 6e-5 * std::fabs(document) + 1e-12;
}

bool same_point(const std::array<double, 4>& model, const NmlPoint& p) {
  const double diam = std::fabs(model[3]);  // a spine point's is negative
  // check_segments() lets no document diameter be 0, so a model diameter of 0 is matched by any of
  // at most 1e-3.
  return near_written(model[0], p.x) && near_written(model[1], p.y) &&
         near_written(model[2], p.z) &&
         (near_written(diam, p.diam) || (diam == 0 && p.diam <= 1e-3));
}

// How far the five digits of the model's points can move their section's length.
double rounding_of(const Section& s) {
  double sum = 0;
  // The factor is twice the 6e-5 of near_written(), since an inner point bounds two pieces. A
  // point at (100, 50, 0) allows 0.018.
  for (const auto& p : s.points)
    sum += 1.2e-4 * (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
  return sum + 1e-9;
}

struct ModelCell {
  std::vector<const Section*> sections;          // the soma, then each array in creation order
  // The soma has no entry here, which is how check_against() recognises it.
  std::map<const Section*, std::string> region;  // "axonal", "basal", "apical"
};

ModelCell model_cell(Report& r, const Simulation& sim) {
  ModelCell cell;
  const Scope& top = sim.top();
  for (const std::string& name : top.array_order) {
    for (const Section* s : top.arrays.at(name)) {
      cell.sections.push_back(s);
      if (name != "soma") cell.region[s] = "basal";  // a legacy model's neurites
    }
  }
  if (cell.sections.empty() || cell.sections.front()->name != "soma")
    r.fault("the model has no soma first");
  // Runs after the default of "basal" is set, so the lists override it, while a model without
  // lists keeps it.
  for (const char* list : {"axonal", "basal", "apical"}) {
    const auto o = top.objects.find(list);
    if (o == top.objects.end() || o->second == nullptr) continue;
    for (const Section* s : o->second->sections) cell.region[s] = list;
  }
  return cell;
}

// Where a segment's parent point lies along its cable, from 0 to 1 of the cable's length.
double position_along(const NmlDocument& doc, const NmlGroup& cable, long segment,
                      double fraction) {
  double before = 0;
  double total = 0;
  for (const long id : cable.members) {
    const double l = length_of(doc, doc.segments[static_cast<std::size_t>(id)]);
    // Relies on the ids rising along the cable, which check_groups() has made sure of. With
    // members 4, 5, 6 of lengths 10, 20, 10, segment 5 and fraction 1 give (10 + 20) / 40 = 0.75.
    if (id < segment) before += l;
    if (id == segment) before += fraction * l;
    total += l;
  }
  // A cable of no length has no positions to tell apart; its middle is used and the division by
  // zero avoided.
  return total > 0 ? before / total : 0.5;
}

// The nseg of each cable as the notes list them ("dendrite_1_3 2").
std::map<std::string, long, std::less<>> nseg_of_notes(std::string_view notes) {
  std::map<std::string, long, std::less<>> nseg;
  const std::size_t start = notes.find("(nseg)");
  if (start == std::string_view::npos) return nseg;
  notes.remove_prefix(notes.find('\n', start) + 1);
  while (!notes.empty()) {
    const std::string_view line = notes.substr(0, notes.find('\n'));
    // The last line may lack a line break, and then the length plus one would go past the end.
    notes.remove_prefix(std::min(notes.size(), line.size() + 1));
    const std::size_t blank = line.find(' ');
    long n = 0;
    // The first line that is not a name, a blank and a whole number ends the list, so text may
    // follow it in the notes.
    if (blank == std::string_view::npos) break;
    const std::string_view count = line.substr(blank + 1);
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (ec != std::errc() || end != count.data() + count.size()) break;
    nseg[std::string(line.substr(0, blank))] = n;
  }
  return nseg;
}

void check_cable(Report& r, const NmlDocument& doc, const Section& s, const NmlGroup& cable,
                 const std::map<const Section*, const NmlGroup*>& cable_of_section) {
  // A section of 4 points has 3 pieces and so needs 3 segments. The loop below reads point k + 1
  // and depends on this.
  if (cable.members.size() + 1 != s.points.size()) {
    r.fault("the cable " + cable.id + " has " + std::to_string(cable.members.size()) +
            " segments, " + s.name + " " + std::to_string(s.points.size()) + " points");
    return;
  }
  for (std::size_t k = 0; k < cable.members.size(); ++k) {
    const NmlSegment& seg = doc.segments[static_cast<std::size_t>(cable.members[k])];
    // Segment k ends at point k + 1. A proximal point is compared for the first segment alone, the
    // others having none.
    if ((k == 0 && seg.proximal && !same_point(s.points[0], *seg.proximal)) ||
        (seg.distal && !same_point(s.points[k + 1], *seg.distal))) {
      r.fault("the cable " + cable.id + ": " + id_text(seg.id) + " is not at the points of " +
              s.name);
      return;
    }
  }
  const double length = length_of(s);
  double cable_length = 0;
  for (const long id : cable.members)
    cable_length += length_of(doc, doc.segments[static_cast<std::size_t>(id)]);
  // The model's coordinates are rounded, so the lengths may differ by as much as that rounding can
  // add up to.
  if (std::fabs(cable_length - length) > rounding_of(s)) {
    r.fault("the cable " + cable.id + " is " + std::to_string(cable_length) + " um long, " +
            s.name + " " + std::to_string(length));
  }
  if (s.parent == nullptr) {
    if (s.name != "soma") r.fault(s.name + " hangs from nothing");
    return;
  }
  const NmlSegment& first = doc.segments[static_cast<std::size_t>(cable.members.front())];
  const auto parent_cable = cable_of_section.find(s.parent);
  if (parent_cable == cable_of_section.end() || !first.parent) return;
  const NmlGroup& p = *parent_cable->second;
  // The parent segment must lie in the cable of the parent section; being an earlier segment is
  // not enough.
  const auto in_parent = std::find(p.members.begin(), p.members.end(), *first.parent);
  if (in_parent == p.members.end()) {
    r.fault("the cable " + cable.id + " hangs from the cable of another section than " +
            s.parent->name);
    return;
  }
  // Without a fraction the cable starts at the far end of its parent segment, hence the 1. The
  // position on that segment is converted to one along the whole cable, the measure parent_x uses.
  const double along = position_along(doc, p, *first.parent, first.fraction.value_or(1));
  if (std::fabs(along - s.parent_x) > 1e-3) {
    r.fault("the cable " + cable.id + " hangs at " + std::to_string(along) + " of " + p.id + ", " +
            s.name + " at " + std::to_string(s.parent_x) + " of " + s.parent->name);
  }
}

void check_against(Report& r, const NmlDocument& doc, std::string_view kalven_model) {
  // The sections belong to this object, and the pointers collected below are good until it goes at
  // the end of the function.
  Simulation sim;
  if (!sim.load(kalven_model)) {
    const Fault& f = sim.faults().back();
    r.fault("the KALVEN model does not load: line " + std::to_string(f.line) + ": " + f.what);
    return;
  }
  const ModelCell cell = model_cell(r, sim);
  const std::vector<const NmlGroup*> cables = cables_of(doc);
  // With equal counts, index i can stand for both a cable and its section in the loops below.
  if (cables.size() != cell.sections.size()) {
    r.fault(std::to_string(cables.size()) + " cables, " + std::to_string(cell.sections.size()) +
            " sections in the model");
    return;
  }
  std::map<const Section*, const NmlGroup*> cable_of_section;
  std::size_t points = 0;
  for (std::size_t i = 0; i < cables.size(); ++i) {
    const Section& s = *cell.sections[i];
    // One name out of place puts the following pairs in doubt, so the comparison ends here.
    if (cables[i]->id != cable_name(s.name)) {
      r.fault("the cable " + cables[i]->id + " where " + s.name + " is due");
      return;
    }
    // The map must be complete before check_cable() runs, because that looks up the cable of the
    // parent section.
    cable_of_section[&s] = cables[i];
    points += s.points.size() - 1;
  }
  if (points != doc.segments.size()) {
    r.fault(std::to_string(doc.segments.size()) + " segments, " + std::to_string(points) +
            " pieces between the model's points");
  }
  const auto nseg = nseg_of_notes(doc.notes);
  for (std::size_t i = 0; i < cables.size(); ++i) {
    const Section& s = *cell.sections[i];
    check_cable(r, doc, s, *cables[i], cable_of_section);
    const auto n = nseg.find(cables[i]->id);
    if (n == nseg.end() || n->second != s.nseg)
      r.fault("the notes do not give " + s.name + "'s nseg");
  }
  // Each region group against the model's lists.
  const std::pair<std::string_view, std::set<std::string_view>> regions[] = {
      {"axon_group", {"axonal"}},
      {"dendrite_group", {"basal", "apical"}},
      {"basal_dendrite", {"basal"}},
      {"apical_dendrite", {"apical"}},
      {"all", {"axonal", "basal", "apical", "soma"}},
      {"soma_group", {"soma"}}};
  // For each group the expected segments are gathered from the cables of the sections in its
  // regions. Members must agree exactly, lengths within the summed rounding of those sections.
  for (const auto& [group, lists] : regions) {
    std::set<long> want;
    double length = 0;
    double rounding = 0;
    for (const Section* s : cell.sections) {
      const auto region = cell.region.find(s);
      // A section without a region is the soma, so it counts for "all" and "soma_group" and for no
      // neurite group.
      const std::string_view list =
          region == cell.region.end() ? std::string_view("soma") : std::string_view(region->second);
      if (lists.count(list) == 0) continue;
      const NmlGroup& cable = *cable_of_section.at(s);
      want.insert(cable.members.begin(), cable.members.end());
      length += length_of(*s);
      rounding += rounding_of(*s);
    }
    const std::set<long> held = members_of(doc, group);
    const double held_length = group_length(doc, group);
    if (held != want)
      r.fault("the group " + std::string(group) + " does not hold its sections' cables");
    if (std::fabs(held_length - length) > rounding) {
      r.fault("the group " + std::string(group) + " is " + std::to_string(held_length) +
              " um long, its sections " + std::to_string(length));
    }
  }
}

}  // namespace

NmlDocument read_neuroml(std::string_view text) {
  NmlDocument doc;
  const std::size_t notes = text.find("<notes>");
  if (notes != std::string_view::npos) {
    const std::size_t end = text.find("</notes>", notes);
    if (end == std::string_view::npos) doc.faults.push_back("the notes do not end");
    // The 7 is the length of "<notes>". If the end tag is missing, the rest of the text is taken,
    // and the fault is already recorded.
    doc.notes = unescaped(text.substr(notes + 7, end - notes - 7));
  }
  Tag tag;
  // read_tag() leaves at on the closing '>', so the next search finds the following tag. After a
  // tag it cannot read there is no sure place to go on from, and reading ends.
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    if (!read_tag(text, at, tag)) {
      doc.faults.push_back("a tag that does not end");
      break;
    }
    take(doc, tag);
  }
  return doc;
}

std::vector<std::string> check_neuroml(std::string_view document,
                                       std::optional<std::string_view> kalven_model) {
  const NmlDocument doc = read_neuroml(document);
  Report r{doc.faults};
  if (!r.faults.empty()) return r.faults;
  check_segments(r, doc);
  if (!r.faults.empty()) return r.faults;
  check_groups(r, doc);
  if (r.faults.empty() && kalven_model) check_against(r, doc, *kalven_model);
  return r.faults;
}

}  // namespace model_check
