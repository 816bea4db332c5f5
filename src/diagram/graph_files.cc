#include "diagram/graph_files.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "morph/tree_walk.h"
#include "util/diagnostics.h"
#include "util/write_file.h"

namespace arborix {
namespace {

constexpr int kFirstRow = 8;
constexpr int kRowStep = 4;
constexpr double kScaleBarLength = 100.0;

void element_written(std::FILE* out) {
  if (std::ferror(out)) throw RunError{1, "error writing to schematic file\n"};
}

// One graph file being drawn: its stream, and the next free row.
class GraphFile {
 public:
  explicit GraphFile(std::FILE* out) : out_(out) {}
  std::FILE* out() const { return out_; }
  int& row() { return row_; }

 private:
  std::FILE* out_;
  int row_ = kFirstRow;
};

// Draws the graph file "<prefix><number>.gph" (the scale bar, then what `draw` adds) and
// hands it whole to `take`.
template <class Draw>
void draw_graph_file(const char* prefix, int number, const FigureFiles& files,
                     const GraphSink& take, Draw&& draw) {
  const std::string name = files.path(prefix + std::to_string(number) + ".gph");
  const std::string text = written_text([&](std::FILE* out) {
    GraphFile file(out);
    draw_scale_bar(out, kScaleBarLength, 0, 0);
    draw(file, name);
  });
  take(name, text);
}

// Writes each file whole; one that cannot be written is added to `failures` (status 16) and
// the drawing goes on, so that every later file is still attempted.
GraphSink file_writer(const FigureFiles& files, Failures& failures) {
  return [&files, &failures](const std::string& name, std::string_view text) {
    try {
      write_text_file(name, text, files.written);
    } catch (const RunError& error) {
      failures.push_back(error);
    }
  };
}

// Draws the path from `start` on the next row, hung from `parent_row`; `end` receives its
// terminal point and `end_x` its distal x.
void draw_digitized_path(GraphFile& file, const TreePoint* start, double x, int parent_row,
                         const TreePoint*& end, double& end_x) {
  const int row = file.row();
  draw_connector(file.out(), x, parent_row, row);
  end = start;
  end_x = x + start->length;
  while (end->child != nullptr) {
    end = end->child;
    end_x += end->length;
  }
  draw_branch_line(file.out(), x, end_x, row, start->point_number, end->point_number);
}

// Each path, then its side branches from the most distal to the most proximal, each on a
// row after every row used before it.
void draw_digitized_branch(GraphFile& file, const TreePoint* start, double x, int parent_row) {
  struct Place {
    double x;  // of the next point on the way back
    int row;
  };
  walk_paths(
      start, Place{x, parent_row},
      [&](const TreePoint* first, Place& place, const TreePoint*& end) {
        const int row = file.row();
        double end_x = 0.0;
        draw_digitized_path(file, first, place.x, place.row, end, end_x);
        place = {end_x, row};
        return 0;
      },
      [&](const TreePoint* q, Place& place) {
        const Place side{place.x, place.row};
        place.x -= q->length;
        if (q->branch != nullptr) file.row() += kRowStep;
        return side;
      });
}

struct Cursors {
  std::size_t path{};
  std::size_t dx{};
};

struct DrawnPath {
  int first;
  int last;
  double dx;
  double x;
  int row;
};

void draw_translated_path(GraphFile& file, const std::string& name, const LormaLists& lists,
                          const Cursors& at, double x, int parent_row, DrawnPath& drawn) {
  const FcbsArg& path = lists.fcbs_args[at.path];
  if (at.dx >= lists.dx_intervals.size() || path.first != lists.dx_intervals[at.dx].first ||
      path.last != lists.dx_intervals[at.dx].last) {
    throw RunError{1, name + ": index mismatch error\n"};
  }
  const double dx = lists.dx_intervals[at.dx].dx;
  const int row = file.row();
  draw_connector(file.out(), x, parent_row, row);
  const double end_x = x + (path.last - path.first + 1) * dx;
  drawn = {path.first, path.last, dx, x, row};
  draw_branch_line(file.out(), x, end_x, row, path.first, path.last);
}

// The path under the cursors and every later entry that attaches to it, depth first;
// leaves the cursors on the last entry drawn.
void draw_translated_branch(GraphFile& file, const std::string& name, const LormaLists& lists,
                            Cursors& at, double x, int parent_row) {
  std::vector<DrawnPath> drawn(1);
  draw_translated_path(file, name, lists, at, x, parent_row, drawn.back());
  while (!drawn.empty()) {
    const DrawnPath parent = drawn.back();
    const std::size_t next = at.path + 1;
    const int r = next < lists.fcbs_args.size() ? lists.fcbs_args[next].root : -1;
    if (next >= lists.fcbs_args.size() || r < parent.first || r > parent.last) {
      drawn.pop_back();
      continue;
    }
    file.row() += kRowStep;
    ++at.path;
    ++at.dx;
    drawn.emplace_back();
    const double start_x = parent.x + (r - parent.first + 1) * parent.dx;
    draw_translated_path(file, name, lists, at, start_x, parent.row, drawn.back());
  }
}

}  // namespace

void draw_scale_bar(std::FILE* out, double length, double x, double y) {
  if (!(length > 0)) return;
  std::fprintf(out, "%g %g\n%g %g \" %g microns\"\n", x, y, x + length, y, length);
  element_written(out);
}

void draw_connector(std::FILE* out, double x, int y1, int y2) {
  if (y1 == y2) return;
  std::fprintf(out, "%g %g\n%g %g \" \"\n", x, static_cast<double>(y1), x, static_cast<double>(y2));
  element_written(out);
}

void draw_branch_line(std::FILE* out, double x1, double x2, int y, int first, int last) {
  if (x1 == x2) return;
  std::fprintf(out, "%g %g\n%g %g \" %d", x1, static_cast<double>(y), x2, static_cast<double>(y),
               first);
  if (first != last) std::fprintf(out, "-%d", last);
  std::fputs("\"\n", out);
  element_written(out);
}

void draw_digitized_graphs(const Morphology& m, const FigureFiles& files, const GraphSink& take) {
  int k = 1;
  for_each_primary_neurite(m, [&](const TreePoint& root) {
    draw_graph_file("in", k++, files, take, [&](GraphFile& file, const std::string&) {
      draw_digitized_branch(file, root.child, 0, kFirstRow);
    });
  });
}

void draw_translated_graphs(const LormaLists& lists, const FigureFiles& files,
                            const GraphSink& take) {
  int k = 1;
  for (Cursors at; at.path < lists.fcbs_args.size(); ++at.path, ++at.dx, ++k) {
    draw_graph_file("out", k, files, take, [&](GraphFile& file, const std::string& name) {
      draw_translated_branch(file, name, lists, at, 0, kFirstRow);
    });
  }
}

Failures draw_qmx_neuron(const Morphology& m, const FigureFiles& files) {
  Failures failures;
  draw_digitized_graphs(m, files, file_writer(files, failures));
  return failures;
}

Failures draw_lorma_neuron(const LormaLists& lists, const FigureFiles& files) {
  Failures failures;
  try {
    draw_translated_graphs(lists, files, file_writer(files, failures));
  } catch (const RunError& error) {
    failures.push_back(error);  // tables that do not match leave nothing more to draw
  }
  return failures;
}

bool is_old_diagram_file(std::string_view name) {
  if (name.starts_with("out")) {
    name.remove_prefix(3);
  } else if (name.starts_with("in")) {
    name.remove_prefix(2);
  } else {
    return false;
  }
  std::size_t digits = 0;
  while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  if (digits == 0) return false;
  name.remove_prefix(digits);
  return name == ".gph" || name == ".svg";
}

void remove_old_diagram_files(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path name = it->path().filename();
    if (!is_old_diagram_file(name.native())) continue;
    std::error_code kind_error;
    if (fs::is_directory(it->symlink_status(kind_error))) continue;
    doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) fs::remove(path, error);
}

}  // namespace arborix
