// The line, word and number reading the model checks share, and the faults they gather.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace model_check {

// The faults found so far, each with its line (none for the file as a whole).
struct Report {
  std::vector<std::string> faults;
  void fault(int line, const std::string& what) {
    faults.push_back(line > 0 ? "line " + std::to_string(line) + ": " + what : what);
  }
};

inline std::string str(std::string_view text) {
  return std::string(text);
}

inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

inline bool blank(char c) {
  return c == ' ' || c == '\t';
}

// Calls take(word) for each blank-separated word of the line.
template <class Take>
void for_each_word(std::string_view line, Take&& take) {
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at == line.size()) return;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    take(line.substr(at, end - at));
    at = end;
  }
}

inline std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  for_each_word(line, [&](std::string_view w) { result.push_back(w); });
  return result;
}

inline bool to_int(std::string_view text, long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

inline bool to_number(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Takes a literal or a number off the front of a line, for the statement forms.
struct Cursor {
  std::string_view rest;

  bool literal(std::string_view text) {
    if (!rest.starts_with(text)) return false;
    rest.remove_prefix(text.size());
    return true;
  }
  bool integer(long& value) {
    std::size_t n = 0;
    while (n < rest.size() &&
           (std::isdigit(static_cast<unsigned char>(rest[n])) || rest[n] == '-')) {
      ++n;
    }
    if (!to_int(rest.substr(0, n), value)) return false;
    rest.remove_prefix(n);
    return true;
  }
  bool number(double& value) {
    const std::size_t n = std::min(rest.find(' '), rest.size());
    if (!to_number(rest.substr(0, n), value)) return false;
    rest.remove_prefix(n);
    return true;
  }
  bool done() const { return rest.empty(); }
};

inline bool near(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance * std::fabs(b);
}

// The totals of the header comment: the first lines of these forms.
struct Header {
  double length = NAN;
  long segments = -1;
  bool typed{};  // read from SWC or ASC, whose neurites have types
};

inline Header read_header(Report& r, const std::vector<std::string_view>& lines) {
  Header h;
  for (std::string_view line : lines) {
    if (line.ends_with("*/")) break;
    if (line == "source file syntax: SWC" || line == "source file syntax: Neurolucida ASC") {
      h.typed = true;
    }
    const auto w = words(line);
    if (std::isnan(h.length) && w.size() > 6 && w[1] == "branches" && w[2] == "totaling" &&
        w[4] == "um" && w[6] == "length,") {
      to_number(w[3], h.length);
    }
    if (h.segments < 0 && w.size() > 6 && w[1] == "tree" && w[3] == "translated" &&
        w[6] == "segments") {
      to_int(w[5], h.segments);
    }
  }
  if (std::isnan(h.length) || h.segments < 0) r.fault(0, "the header lacks the totals");
  return h;
}

inline void stop_bytes(Report& r, std::string_view text) {
  int line = 1;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x00 || b == 0x04 || b == 0x1A || b == 0xFF) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      r.fault(line, std::string("the byte ") + hex + ", where the simulator stops reading");
      return;
    }
    if (c == '\n') ++line;
  }
}

}  // namespace model_check
