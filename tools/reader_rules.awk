# What the legacy readers do with each point type, for the validators of the check scripts,
# which check their own columns and then hand each point to the walk of its syntax. They print
# the counts a reader finds (the keys of "gencell --summary") and "error: ..." for every
# broken rule.

# The reader's branch stack and the nesting of side branches.
function point_seen() { if (nest > max_nesting) max_nesting = nest }
function push() { levels[++sp] = nest; if (sp > max_stack) max_stack = sp }
function pop() { if (sp == 0) return 0; nest = levels[sp--] + 1; return 1 }
function bad(what) { print "error: line " NR ": " what; errors++ }
function report() {
  printf "tree_points=%d\nend_points=%d\nneurites=%d\nsoma_first=%d\nsoma_last=%d\n",
         tp, ends, roots, soma_first, soma_last
  printf "max_stack=%d\nmax_nesting=%d\nlines=%d\n", max_stack, max_nesting, NR
}
# The end of a file of the syntaxes with a soma outline (QMX, Douglas 3D, ASC): no structure
# left open, then the counts with the outline's points.
function outline_report() {
  if (state != "start") bad("the file ends inside a structure")
  report(); printf "outline_points=%d\n", outline
}

# QMX, point `n` of type `t`: 1 when the line is done with (a type its state does not allow,
# or a soma outline point); else qmx_tree takes the tree point.
function qmx_outline(t, n) {
  if (state == "start" && t != "MTO" && t != "SOS") { bad("type " t " outside a structure"); return 1 }
  if (state == "tree" && t != " CP" && t != " BP" && t != " NE") { bad("type " t " in a tree"); return 1 }
  if (state == "soma" && t != "SCP" && t != "SOE") { bad("type " t " in the soma outline"); return 1 }
  if (t == "SOS") { if (soma_first) bad("second soma outline"); soma_first = n; outline = 1; state = "soma"; return 1 }
  if (t == "SCP") { outline++; return 1 }
  if (t == "SOE") {
    outline++; soma_last = n; state = "start"
    if (outline < 3) bad("outline of fewer than 3 points")
    return 1
  }
  return 0
}
function qmx_tree(t) {
  tp++
  if (t == "MTO") { roots++; nest = 0; state = "tree" }
  point_seen()
  if (t == " BP") push()
  if (t == " NE") { ends++; if (!pop()) state = "start" }
}

# Douglas 3D, a point of type `t`: as for QMX. The point after "mto" is the root, or the
# first of the soma outline.
function douglas3d_outline(t,    tree_type) {
  tree_type = (t == "dcp" || t == "bp " || t == "ne ")
  if (state == "start" && t != "mto") { bad("type " t " outside a structure"); return 1 }
  if (state == "after" && !tree_type && t != "scp") { bad("type " t " after mto"); return 1 }
  if (state == "tree" && !tree_type) { bad("type " t " in a tree"); return 1 }
  if (state == "soma" && t != "scp" && t != "mae") { bad("type " t " in the soma outline"); return 1 }
  if (state == "after") {
    if (t == "scp") { if (soma_first) bad("second soma outline"); soma_first = NR - 1; outline = 1; state = "soma" }
    else { tp++; roots++; nest = 0; point_seen(); state = "tree" }
  }
  if (t == "mto") { state = "after"; return 1 }
  if (t == "scp") { outline++; return 1 }
  if (t == "mae") {
    outline++; soma_last = NR; state = "start"
    if (outline < 3) bad("outline of fewer than 3 points")
    return 1
  }
  return 0
}
function douglas3d_tree(t) {
  tp++
  point_seen()
  if (t == "bp ") push()
  if (t == "ne ") { ends++; if (!pop()) state = "start" }
}

# Nevin, point `n` of type `t`: 1 when it is a soma point; else nevin_tree takes it.
function nevin_soma(t, n) {
  if (t == "S") {
    if (soma_points || tp) bad("soma after its start or after the trees")
    soma_open = 1; soma_first = soma_last = n; soma_points++
    return 1
  }
  if (soma_open && t == "B") { soma_last = n; soma_points++; return 1 }
  if (soma_open && t == "T") { soma_open = 0; soma_last = n; soma_points++; return 1 }
  return 0
}
function nevin_tree(t) {
  soma_open = 0
  if (t == "T") {
    if (new_tree) bad("end point with no open tree")
    tp++; ends++; point_seen(); if (!pop()) new_tree = 1
    return
  }
  tp++
  if (new_tree) { if (t == "B") bad("tree starting with a branch point"); new_tree = 0; roots++; nest = 0 }
  point_seen()
  if (t == "B") push()
}

# Douglas 2D, a data line: its fixed columns, each value with six decimals; returns its type.
function douglas2d_columns() {
  if (length($0) != 53) bad("line length")
  if ($0 !~ /^[0-9]+ /) bad("identifier")
  if (substr($0, 32, 9) !~ /^ *[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] $/) bad("length column")
  if (substr($0, 41, 10) !~ /^ *[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9] $/) bad("diameter column")
  return substr($0, 51, 3)
}

# Douglas 2D, a segment of type `t` ("bp " or "ne "): two tree points.
function douglas2d_segment(t) {
  tp += 2
  if (new_tree) { new_tree = 0; roots++; nest = 0 }
  point_seen()
  if (t == "bp ") push()
  else { ends++; if (!pop()) new_tree = 1 }
}
