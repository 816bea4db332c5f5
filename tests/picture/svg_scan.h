// Reading back what the SVG writers produce: start tags with their attributes, the text of
// an element, path data as absolute points. Enough for the documents of this program only.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "picture/svg.h"

namespace arborix::testing {

struct SvgElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with the entities resolved
  std::string text;                               // up to the next tag

  const std::string& at(const std::string& key) const {
    static const std::string none;
    const auto it = attributes.find(key);
    return it == attributes.end() ? none : it->second;
  }
  double number(const std::string& key) const { return std::strtod(at(key).c_str(), nullptr); }
};

inline std::string resolve_entities(std::string_view s) {
  std::string out;
  static const std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [name, c] : entities) {
      if (s.substr(i, name.size()) == name) {
        out.push_back(c);
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(s[i++]);
  }
  return out;
}

// Every element named `name`, in document order.
inline std::vector<SvgElement> svg_elements(std::string_view svg, std::string_view name) {
  std::vector<SvgElement> found;
  const std::string open = "<" + std::string(name);
  for (std::size_t at = svg.find(open); at != std::string_view::npos; at = svg.find(open, at + 1)) {
    std::size_t i = at + open.size();
    if (i >= svg.size() || !(svg[i] == ' ' || svg[i] == '>' || svg[i] == '/')) continue;
    SvgElement e{std::string(name), {}, {}};
    while (i < svg.size() && svg[i] != '>') {
      while (i < svg.size() && svg[i] == ' ') ++i;
      const std::size_t eq = svg.find('=', i);
      if (svg[i] == '/' || svg[i] == '>' || eq == std::string_view::npos) break;
      const std::string key(svg.substr(i, eq - i));
      const std::size_t end = svg.find('"', eq + 2);
      e.attributes[key] = resolve_entities(svg.substr(eq + 2, end - eq - 2));
      i = end + 1;
    }
    while (i < svg.size() && svg[i] != '>') ++i;
    if (i > 0 && svg[i - 1] != '/') {
      const std::size_t close = svg.find('<', i);
      e.text = resolve_entities(svg.substr(i + 1, close - i - 1));
    }
    found.push_back(std::move(e));
  }
  return found;
}

// The texts of the document's text elements, in document order.
inline std::vector<std::string> texts_of(std::string_view svg) {
  std::vector<std::string> texts;
  for (const auto& t : svg_elements(svg, "text")) texts.push_back(t.text);
  return texts;
}

inline bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

inline ViewBox view_box_of(std::string_view svg) {
  const auto roots = svg_elements(svg, "svg");
  std::istringstream in(roots.empty() ? std::string() : roots.front().at("viewBox"));
  ViewBox box;
  in >> box.x >> box.y >> box.width >> box.height;
  return box;
}

// Path data of the form the writer produces: "M x y" then "l dx dy ..." per subpath.
inline std::vector<std::vector<Point2>> subpaths_of(std::string_view d) {
  std::vector<std::vector<Point2>> subpaths;
  std::vector<double> numbers;
  char command = 0;
  const auto flush = [&] {
    if (command == 'M' && numbers.size() >= 2) {
      subpaths.push_back({{numbers[0], numbers[1]}});
    } else if (command == 'l' && !subpaths.empty()) {
      for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
        const Point2 pen = subpaths.back().back();
        subpaths.back().push_back({pen.x + numbers[k], pen.y + numbers[k + 1]});
      }
    }
    numbers.clear();
  };
  for (std::size_t i = 0; i < d.size();) {
    const char c = d[i];
    if (c == 'M' || c == 'l') {
      flush();
      command = c;
      ++i;
    } else if (c == ' ') {
      ++i;
    } else {
      char* end = nullptr;
      const std::string rest(d.substr(i, 40));
      numbers.push_back(std::strtod(rest.c_str(), &end));
      i += static_cast<std::size_t>(end - rest.c_str());
      if (end == rest.c_str()) ++i;  // not a number: skip it
    }
  }
  flush();
  return subpaths;
}

}  // namespace arborix::testing
