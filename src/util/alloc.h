// Allocation failure reports and the end of a run.
//
// Memory is owned by standard containers; what remains of an allocation service is its
// contract towards the user: a growth that fails names the operation and what the block
// was for, and the run ends with status 1.
#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "util/diagnostics.h"

namespace arborix {

// Throws RunError{status, ""}: the allocation report is printed where memory ran out, since
// formatting a message for the driver would need memory too.
[[noreturn]] void end_run(int status);

// Writes "<operation>: can't allocate memory" and " for <purpose>\n" (or "\n") to stderr.
void report_allocation_failure(std::string_view operation, std::string_view purpose);

// A table that had no storage yet is allocated afresh, a later growth reallocates it:
// this picks the operation name the failure message carries.
inline std::string_view growth_operation(bool had_storage) {
  return had_storage ? "reallocate" : "allocate_bytes";
}

// Runs an allocation; on exhausted memory reports it under `operation` and `purpose` and
// returns 1, else 0.
template <class Allocate>
int try_allocate(std::string_view operation, std::string_view purpose, Allocate&& allocate) {
  try {
    std::forward<Allocate>(allocate)();
    return 0;
  } catch (const std::bad_alloc&) {
    report_allocation_failure(operation, purpose);
    return 1;
  }
}

// Runs a growth of `table`, reported as its first allocation or as a reallocation.
template <class Table, class Grow>
int try_grow(Table& table, std::string_view purpose, Grow&& grow) {
  return try_allocate(growth_operation(table.capacity() != 0), purpose, std::forward<Grow>(grow));
}

// Appends to a table whose failed growth ends the run.
template <class Table, class Value>
auto& append_or_end(Table& table, Value&& value, std::string_view purpose) {
  if (try_grow(table, purpose, [&] { table.push_back(std::forward<Value>(value)); }) != 0) {
    end_run(1);
  }
  return table.back();
}

}  // namespace arborix
