/*
 * Reports exhausted memory through stdio without building a string, and ends a run by throwing.
 */
#include "util/alloc.h"

#include <cstdio>

namespace arborix {

void end_run(int status) {
  throw RunError{status, {}};
}

void report_allocation_failure(std::string_view operation, std::string_view purpose) {
  // A string_view need not end in a null byte, so the precision bounds the read.
  std::fprintf(stderr, "%.*s: can't allocate memory", static_cast<int>(operation.size()),
               operation.data());
  if (purpose.empty()) {
    std::fputs("\n", stderr);
  } else {
    std::fprintf(stderr, " for %.*s\n", static_cast<int>(purpose.size()), purpose.data());
  }
}

}  // namespace arborix
