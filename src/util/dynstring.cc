/*
 * Runs string assignments and appends through try_allocate, so exhausted memory comes back as 1
 * after a report, with the target's old text intact.
 */
#include "util/dynstring.h"

#include <algorithm>

#include "util/alloc.h"

namespace arborix {
namespace {

std::string_view prefix(std::string_view text, int n) {
  // Unclamped, a negative n would convert to a huge size and take the whole text. An n beyond the
  // end is cut by substr: "abc" with 5 gives "abc".
  return text.substr(0, static_cast<std::size_t>(std::max(n, 0)));
}

int assign(std::string& target, std::string_view text, std::string_view purpose) {
  return try_allocate("allocate_bytes", purpose, [&] { target.assign(text); });
}

int append(std::string& target, std::string_view text, std::string_view purpose) {
  // Reported as a reallocation even when target is still empty.
  return try_allocate("reallocate", purpose, [&] { target.append(text); });
}

}  // namespace

int strsave(std::string& target, std::string_view text) {
  return assign(target, text, "use by strsave()");
}

int stradd(std::string& target, std::string_view text) {
  return append(target, text, "use by stradd()");
}

int strnsave(std::string& target, std::string_view text, int n) {
  return assign(target, prefix(text, n), "use by strnsave()");
}

int strnadd(std::string& target, std::string_view text, int n) {
  return append(target, prefix(text, n), "use by strnadd()");
}

}  // namespace arborix
