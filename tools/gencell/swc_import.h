// The conversion of an SWC file: its points read and checked, the soma in the forms the
// syntaxes take it, and the neurites as streams of tree points.
#pragma once

#include <string>
#include <vector>

#include "gencell/geometry.h"

namespace arborix::gencell {

struct SwcNode {
  int id{};
  int type{};
  Point at;         // in millionths of a micrometre (converted_style); d is twice the radius
  int parent = -1;  // index of the parent node, -1 for a root
  int line{};
};

struct SwcCell {
  std::string path;
  std::vector<std::string> comments;       // the comment lines before the first point
  std::vector<SwcNode> nodes;              // in file order
  std::vector<std::vector<int>> children;  // of each node, in file order

  bool soma(int i) const { return nodes[i].type == 1; }
};

struct Additions {
  int roots{};   // attachment points: a copy of the soma point a neurite hangs from
  int copies{};  // zero-length points for multifurcations and single-point trees
  int neurites{};
  std::vector<int> zero_length;  // numbers (from 1) of the neurites whose points all coincide
};

// Reads and checks the file; a fault ends the program with a message naming the file and line.
SwcCell read_swc(const std::string& path);
SomaForms swc_soma(const SwcCell& cell);
// Every tree of points that are not soma points is a neurite, in the order of its first point.
void write_swc_trees(const SwcCell& cell, Sink& sink, Additions& added);

}  // namespace arborix::gencell
