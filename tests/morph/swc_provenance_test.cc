/*
 * Checks that a description counts as written from an ASC tracing when one of its lines, not
 * necessarily the first, has both the converter's opening words and the ASC format name at its
 * end.
 */
#include "morph/swc_provenance.h"

#include <gtest/gtest.h>

namespace arborix {
namespace {

TEST(SwcProvenance, OnlyTheLineOfAnAscTracingCounts) {
  struct Case {
    const char* description;
    bool from_asc;
  } const cases[] = {
      {"# converted by arborix from cell.asc (Neurolucida ASC)\n", true},
      {"# a comment\n# converted by arborix from c (Neurolucida ASC)\n# more\n", true},
      {"# converted by arborix from cell.qmx (Tarvolin)\n", false},
      {"# converted by arborix from cell.swc (SWC)\n", false},
      {"# written by hand from cell.asc (Neurolucida ASC)\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written_from_asc(c.description), c.from_asc) << c.description;
  }
}

}  // namespace
}  // namespace arborix
