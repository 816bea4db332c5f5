// The --summary: one "key=value" a line, what arborix should find in the file written.
#pragma once

#include "gencell/output.h"
#include "gencell/swc_import.h"
#include "gencell/writers.h"

namespace arborix::gencell {

void print_summary(Syntax syntax, const Counts& c, const Output& out);
void print_conversion_summary(Syntax syntax, const SwcCell& cell, const SomaForms& soma,
                              const Additions& added);

}  // namespace arborix::gencell
