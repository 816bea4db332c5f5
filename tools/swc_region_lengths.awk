# The length of an SWC file's neurites in each region, summed from the file alone: each piece
# from a point to its parent belongs to the point's type (2 axonal, 4 apical, any other basal),
# except the pieces that start at the soma (type-1 points whose ancestors are all of type 1)
# and the points that leave it, where a model's neurites begin.
{ sub(/\r$/, "") }
/^[ \t]*#/ || NF == 0 { next }
{ v = $1 + 0; n++; id[n] = v; type[v] = $2 + 0; x[v] = $3; y[v] = $4; z[v] = $5; parent[v] = $7 + 0 }
function in_soma(v) {
  if (v in soma) return soma[v]
  soma[v] = type[v] == 1 && (parent[v] < 0 || in_soma(parent[v]))
  return soma[v]
}
END {
  for (i = 1; i <= n; i++) {
    v = id[i]; p = parent[v]
    if (p < 0 || in_soma(p)) continue
    d = sqrt((x[v] - x[p]) ^ 2 + (y[v] - y[p]) ^ 2 + (z[v] - z[p]) ^ 2)
    list = type[v] == 2 ? "axonal" : type[v] == 4 ? "apical" : "basal"
    sum[list] += d
  }
  printf "axonal %.9g\nbasal %.9g\napical %.9g\n", sum["axonal"], sum["basal"], sum["apical"]
}
