#include "gencell/swc_import.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "gencell/output.h"

namespace arborix::gencell {
namespace {

[[noreturn]] void bad_swc(const SwcCell& cell, int line, const std::string& what) {
  fail(cell.path + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  for (;;) {
    i = line.find_first_not_of(" \t", i);
    if (i == std::string_view::npos) return out;
    std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
    out.push_back(line.substr(i, end - i));
    i = end;
  }
}

bool whole(std::string_view text, int& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size();
}

// A value in micrometres as millionths; false unless it is a finite number within +-10^9 um.
bool millionths(std::string_view text, long long& v) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double um = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), um);
  if (ec != std::errc() || end != text.data() + text.size() || !(std::fabs(um) <= 1e9)) {
    return false;
  }
  v = std::llround(um * 1e6);
  return true;
}

void read_swc_point(SwcCell& cell, std::string_view line, int number,
                    std::vector<int>& parent_ids) {
  std::vector<std::string_view> f = words(line);
  if (f.size() != 7) {
    bad_swc(cell, number,
            "a point line has the 7 fields n, type, x, y, z, radius, parent, not " +
                std::to_string(f.size()));
  }
  SwcNode node;
  node.line = number;
  long long radius = 0;
  int parent = 0;
  if (!whole(f[0], node.id) || node.id < 0) bad_swc(cell, number, "bad point number");
  if (!whole(f[1], node.type)) bad_swc(cell, number, "bad type");
  if (!millionths(f[2], node.at.x) || !millionths(f[3], node.at.y) ||
      !millionths(f[4], node.at.z) || !millionths(f[5], radius)) {
    bad_swc(cell, number, "bad coordinate or radius");
  }
  if (radius < 0) bad_swc(cell, number, "negative radius");
  if (!whole(f[6], parent)) bad_swc(cell, number, "bad parent");
  node.at.d = 2 * radius;
  cell.nodes.push_back(node);
  parent_ids.push_back(parent);
}

// Every node reached from a root, or the first one caught in a cycle of parents is named.
void check_acyclic(const SwcCell& cell) {
  std::vector<char> reached(cell.nodes.size(), 0);
  std::vector<int> stack;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (cell.nodes[i].parent < 0) stack.push_back(static_cast<int>(i));
  }
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    reached[v] = 1;
    for (int c : cell.children[v]) stack.push_back(c);
  }
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!reached[i]) bad_swc(cell, cell.nodes[i].line, "the point lies on a cycle of parents");
  }
}

// The soma points must form one tree of their own: a neurite may hang from the soma, not the
// soma from a neurite.
void check_soma(const SwcCell& cell) {
  int trees = 0;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    const SwcNode& n = cell.nodes[i];
    if (!cell.soma(static_cast<int>(i))) continue;
    if (n.parent < 0) {
      ++trees;
    } else if (!cell.soma(n.parent)) {
      bad_swc(cell, n.line, "a soma point whose parent is no soma point");
    }
  }
  if (trees > 1) {
    fail(cell.path + ": the soma points form " + std::to_string(trees) +
         " separate trees; one is needed");
  }
}

// The soma points as a tree rooted at one end of its longest path, so that a soma given as a
// line of cross-sections is walked from one end to the other. Local indices 0..size-1.
struct SomaTree {
  std::vector<Point> at;
  std::vector<std::vector<int>> children;  // side branches before the main child
  std::vector<int> parent;                 // -1 for the root
  std::vector<int> preorder;               // the root first
  std::vector<double> dir_x, dir_y;        // unit direction of the centre line in the x-y plane
};

double distance_xy(const Point& a, const Point& b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Parents, pre-order and path lengths from `root` over the undirected soma edges.
void walk_soma(const std::vector<std::vector<int>>& edges, const std::vector<Point>& at, int root,
               std::vector<int>& parent, std::vector<int>& preorder, std::vector<double>& far) {
  parent.assign(at.size(), -1);
  far.assign(at.size(), 0);
  preorder.clear();
  std::vector<int> stack{root};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    preorder.push_back(v);
    for (auto it = edges[v].rbegin(); it != edges[v].rend(); ++it) {
      if (*it == parent[v]) continue;
      parent[*it] = v;
      far[*it] = far[v] + distance(at[v], at[*it]);
      stack.push_back(*it);
    }
  }
}

SomaTree soma_tree(const SwcCell& cell) {
  SomaTree t;
  std::vector<int> local(cell.nodes.size(), -1);
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!cell.soma(static_cast<int>(i))) continue;
    local[i] = static_cast<int>(t.at.size());
    t.at.push_back(cell.nodes[i].at);
  }
  std::vector<std::vector<int>> edges(t.at.size());
  int first_root = 0;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (local[i] < 0) continue;
    int p = cell.nodes[i].parent;
    if (p < 0) {
      first_root = local[i];
      continue;
    }
    edges[local[p]].push_back(local[i]);
    edges[local[i]].push_back(local[p]);
  }
  std::vector<double> far;
  walk_soma(edges, t.at, first_root, t.parent, t.preorder, far);
  int end = static_cast<int>(std::max_element(far.begin(), far.end()) - far.begin());
  walk_soma(edges, t.at, end, t.parent, t.preorder, far);

  // The main child leads to the farthest tip; it goes last.
  std::vector<double> height(t.at.size(), 0);
  std::vector<int> main_child(t.at.size(), -1);
  for (auto it = t.preorder.rbegin(); it != t.preorder.rend(); ++it) {
    int v = *it, p = t.parent[v];
    if (p < 0) continue;
    double h = height[v] + distance(t.at[p], t.at[v]);
    if (main_child[p] < 0 || h > height[p]) {
      height[p] = h;
      main_child[p] = v;
    }
  }
  t.children.resize(t.at.size());
  for (int v : t.preorder) {
    if (t.parent[v] >= 0 && v != main_child[t.parent[v]]) t.children[t.parent[v]].push_back(v);
  }
  for (std::size_t v = 0; v < t.at.size(); ++v) {
    if (main_child[v] >= 0) t.children[v].push_back(main_child[v]);
  }

  t.dir_x.assign(t.at.size(), 1);
  t.dir_y.assign(t.at.size(), 0);
  for (int v : t.preorder) {
    const Point& prev = t.at[t.parent[v] < 0 ? v : t.parent[v]];
    const Point& next = t.at[main_child[v] < 0 ? v : main_child[v]];
    double len = distance_xy(prev, next);
    if (len > 0) {
      t.dir_x[v] = static_cast<double>(next.x - prev.x) / len;
      t.dir_y[v] = static_cast<double>(next.y - prev.y) / len;
    } else if (t.parent[v] >= 0) {
      t.dir_x[v] = t.dir_x[t.parent[v]];
      t.dir_y[v] = t.dir_y[t.parent[v]];
    }
  }
  return t;
}

// The outline traced around the soma's cross-sections in the x-y plane: down one side of the
// centre line and back up the other, each point giving the two ends of its cross-section,
// perpendicular to the line; at a fork the side branches are visited from left to right.
std::vector<Point> soma_tree_outline(const SomaTree& t) {
  auto side = [&](int v, double sign) {
    double r = sign * static_cast<double>(t.at[v].d) / 2;
    Point p = t.at[v];
    p.x += std::llround(-r * t.dir_y[v]);
    p.y += std::llround(r * t.dir_x[v]);
    p.d = 0;
    return p;
  };
  auto angle = [&](int v, int c) {
    double wx = static_cast<double>(t.at[c].x - t.at[v].x);
    double wy = static_cast<double>(t.at[c].y - t.at[v].y);
    return std::atan2(t.dir_x[v] * wy - t.dir_y[v] * wx, t.dir_x[v] * wx + t.dir_y[v] * wy);
  };
  std::vector<Point> ring;
  struct Visit {
    int node;
    std::vector<int> next;  // children still to visit, the next one last
  };
  auto enter = [&](int v) {
    ring.push_back(side(v, 1));
    std::vector<int> kids = t.children[v];
    std::stable_sort(kids.begin(), kids.end(),
                     [&](int a, int b) { return angle(v, a) < angle(v, b); });
    return Visit{v, kids};
  };
  std::vector<Visit> stack{enter(t.preorder.front())};
  while (!stack.empty()) {
    if (stack.back().next.empty()) {
      ring.push_back(side(stack.back().node, -1));
      stack.pop_back();
      continue;
    }
    int c = stack.back().next.back();
    stack.back().next.pop_back();
    stack.push_back(enter(c));
  }
  return ring;
}

// The soma points in the order of the soma tree, each side branch before the main line goes on.
std::vector<Point> soma_tree_run(const SomaTree& t) {
  std::vector<Point> run;
  std::vector<int> stack{t.preorder.front()};
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    run.push_back(t.at[v]);
    const std::vector<int>& kids = t.children[v];
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return run;
}

// The soma as arborix reduces a run of 3D points: the length along it and the length-weighted
// mean of the pieces' mean diameters; a single point is a cylinder as long as it is wide.
void soma_cylinder(SomaForms& forms) {
  const std::vector<Point>& run = forms.run;
  double length = 0, weighted = 0, widest = 0;
  for (std::size_t i = 0; i < run.size(); ++i) {
    widest = std::max(widest, static_cast<double>(run[i].d));
    if (i == 0) continue;
    double piece = distance(run[i - 1], run[i]);
    length += piece;
    weighted += static_cast<double>(run[i - 1].d + run[i].d) * piece;
  }
  if (length > 0) {
    forms.length = length;
    forms.diam = weighted / (2 * length);
  } else {
    forms.length = forms.diam = widest;
  }
}

// One neurite in the readers' order. A point with k > 2 children is k - 1 branch points at the
// same place, each the continuation of the one before: the first child continues the line, and
// the others follow in their order as the reader takes the branch points back. A root cannot
// branch, so a tree that forks at its root starts with a zero-length step to a branch point.
void write_swc_tree(const SwcCell& cell, int start, Sink& sink, Additions& added) {
  const SwcNode& first = cell.nodes[start];
  const Point root = first.parent >= 0 ? cell.nodes[first.parent].at : first.at;
  bool moved = false;
  auto put = [&](Kind kind, const Point& p) {
    moved = moved || p.x != root.x || p.y != root.y || p.z != root.z;
    sink.put(kind, p);
  };
  std::vector<int> stack;
  // `lines` branch points at v, then v's children in their order.
  auto fan_out = [&](int v, std::size_t lines) {
    for (std::size_t i = 0; i < lines; ++i) put(Kind::branch, cell.nodes[v].at);
    const std::vector<int>& kids = cell.children[v];
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  };
  std::size_t kids = cell.children[start].size();
  if (first.parent >= 0) {
    Point attachment = root;
    attachment.d = first.at.d;
    put(Kind::root, attachment);
    ++added.roots;
    stack.push_back(start);
  } else if (kids == 0) {
    put(Kind::root, first.at);
    put(Kind::end, first.at);
    ++added.copies;
  } else {
    put(Kind::root, first.at);
    fan_out(start, kids - 1);
    added.copies += static_cast<int>(kids) - 1;
  }
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    std::size_t k = cell.children[v].size();
    if (k == 0) {
      put(Kind::end, cell.nodes[v].at);
    } else if (k == 1) {
      put(Kind::cont, cell.nodes[v].at);
      stack.push_back(cell.children[v][0]);
    } else {
      fan_out(v, k - 1);
      added.copies += static_cast<int>(k) - 2;
    }
  }
  ++added.neurites;
  if (!moved) added.zero_length.push_back(added.neurites);
}

}  // namespace

SwcCell read_swc(const std::string& path) {
  SwcCell cell;
  cell.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path + ": " + std::strerror(errno));
  std::vector<int> parent_ids;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    if (line[first] == '#') {
      if (cell.nodes.empty()) cell.comments.push_back(line);
      continue;
    }
    read_swc_point(cell, line, number, parent_ids);
  }
  if (in.bad()) fail(path + ": read error");
  if (cell.nodes.empty()) fail(path + ": no points");
  std::unordered_map<int, int> index;
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (!index.emplace(cell.nodes[i].id, static_cast<int>(i)).second) {
      bad_swc(cell, cell.nodes[i].line,
              "point number " + std::to_string(cell.nodes[i].id) + " given twice");
    }
  }
  cell.children.resize(cell.nodes.size());
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    if (parent_ids[i] < 0) continue;
    auto found = index.find(parent_ids[i]);
    if (found == index.end()) {
      bad_swc(cell, cell.nodes[i].line, "no point numbered " + std::to_string(parent_ids[i]));
    }
    cell.nodes[i].parent = found->second;
    cell.children[found->second].push_back(static_cast<int>(i));
  }
  check_acyclic(cell);
  check_soma(cell);
  return cell;
}

SomaForms swc_soma(const SwcCell& cell) {
  SomaForms forms;
  if (std::none_of(cell.nodes.begin(), cell.nodes.end(),
                   [](const SwcNode& n) { return n.type == 1; })) {
    return forms;
  }
  SomaTree t = soma_tree(cell);
  forms.run = soma_tree_run(t);
  soma_cylinder(forms);
  long long widest = 0;
  for (const Point& p : t.at) widest = std::max(widest, p.d);
  if (widest == 0) return forms;  // an outline of no area, which the readers would drop
  if (t.at.size() == 1) {
    const Point& c = t.at[0];
    for (int k = 0; k < 16; ++k) {
      forms.outline.push_back({c.x + std::llround(static_cast<double>(c.d) / 2 * cos16(k)),
                               c.y + std::llround(static_cast<double>(c.d) / 2 * cos16(k - 4)), c.z,
                               0});
    }
  } else {
    forms.outline = soma_tree_outline(t);
  }
  return forms;
}

void write_swc_trees(const SwcCell& cell, Sink& sink, Additions& added) {
  for (std::size_t i = 0; i < cell.nodes.size(); ++i) {
    int p = cell.nodes[i].parent;
    if (!cell.soma(static_cast<int>(i)) && (p < 0 || cell.soma(p))) {
      sink.tree_type(cell.nodes[i].type);
      write_swc_tree(cell, static_cast<int>(i), sink, added);
    }
  }
}

}  // namespace arborix::gencell
