#include "driver/distinct_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "diagram/graph_files.h"

namespace arborix {
namespace {

namespace fs = std::filesystem;

struct NamedFile {
  const char* role;  // as the message names it
  std::string name;
  int stream = -1;  // standard input or output: the file behind the descriptor
};

// Where a file is, or would be: an existing regular file by its device and inode, any other
// name that does not exist by its path with the directory resolved. A device or pipe has no
// identity here.
struct Identity {
  enum class Kind { inode, path, none } kind = Kind::none;
  dev_t device{};
  ino_t inode{};
  fs::path path;
};

fs::path resolved_path(const std::string& name) {
  std::error_code error;
  const fs::path given(name);
  const fs::path directory = fs::canonical(fs::absolute(given, error).parent_path(), error);
  if (!error) return directory / given.filename();
  return fs::absolute(given, error).lexically_normal();
}

Identity identity_of(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return {};
    return {Identity::Kind::inode, status.st_dev, status.st_ino, {}};
  }
  return {Identity::Kind::path, 0, 0, resolved_path(name)};
}

// What standard input or output is connected to: a regular file (a redirection) by its
// device and inode; a terminal, pipe or device has no identity.
Identity identity_of(int stream) {
  struct stat status {};
  if (::fstat(stream, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return {Identity::Kind::inode, status.st_dev, status.st_ino, {}};
}

Identity identity_of(const NamedFile& file) {
  return file.stream >= 0 ? identity_of(file.stream) : identity_of(file.name);
}

bool same(const Identity& a, const Identity& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Identity::Kind::inode) return a.device == b.device && a.inode == b.inode;
  return a.kind == Identity::Kind::path && a.path == b.path;
}

std::vector<NamedFile> files_of(const Options& options) {
  std::vector<NamedFile> files;
  if (options.input_is_stdin) {
    files.push_back({"the input", "(standard input)", 0});
  } else {
    files.push_back({"the input", options.input_name});
  }
  if (options.output_is_stdout) {
    files.push_back({"the model file", "(standard output)", 1});
  } else {
    files.push_back({"the model file", options.output_name});
  }
  if (options.verify) files.push_back({"the verification report", options.verify_name});
  if (!options.picture_name.empty()) files.push_back({"the picture", options.picture_name});
  if (!options.report_name.empty()) files.push_back({"the JSON report", options.report_name});
  return files;
}

// A diagram file name ("in3.gph", "out1.svg") in the figure folder (the current directory
// when none is given).
bool is_diagram_file(const std::string& name, const std::string& folder) {
  const fs::path path = resolved_path(name);
  std::error_code error;
  const fs::path figures =
      folder.empty() ? fs::current_path(error) : resolved_path(folder + "/in1.gph").parent_path();
  return path.parent_path() == figures && is_old_diagram_file(path.filename().native());
}

}  // namespace

std::optional<RunError> clashing_files(const Options& options) {
  const std::vector<NamedFile> files = files_of(options);
  std::vector<Identity> identities;
  for (const NamedFile& file : files) identities.push_back(identity_of(file));
  for (std::size_t i = 1; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!same(identities[i], identities[j])) continue;
      return RunError{1, format_message("arborix: %s %s is the same file as %s %s; nothing is "
                                        "written\n",
                                        files[i].role, files[i].name.c_str(), files[j].role,
                                        files[j].name.c_str())};
    }
  }
  if (!options.draw_input && !options.draw_output) return std::nullopt;
  for (const NamedFile& file : files) {
    if (file.stream >= 0 || !is_diagram_file(file.name, options.figures_folder)) continue;
    return RunError{1, format_message("arborix: %s %s is one of the diagram files that --graph "
                                      "and --fig replace; nothing is written\n",
                                      file.role, file.name.c_str())};
  }
  return std::nullopt;
}

}  // namespace arborix
