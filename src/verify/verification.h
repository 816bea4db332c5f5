// The verification report (verify.txt unless named): everything read and translated, listed
// for a check by eye.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "diagram/diagram.h"
#include "morph/morphology.h"
#include "translate/model.h"
#include "util/diagnostics.h"
#include "util/options.h"

namespace arborix {

// Writes the report into the file that the options name; throws the RunError of a file that
// cannot be created or written (status 16, see write_file), or of a report larger than
// `options.verify_limit`, which is then not written at all (status 16, its size named).
void write_verification_file(const Morphology& m, const Model& model, const Options& options,
                             const Diagram* diagram);

// The whole report on an open stream, the diagram's listing last when there is one. The
// first section that fails throws its RunError (status 1).
void write_verification_report(std::FILE* out, const Morphology& m, const Model& model,
                               const Options& options, const Diagram* diagram);

// The refusal of a report whose diagram listing alone, a line of at least 45 bytes for each
// segment, passes `options.verify_limit`: known before the diagram is built, which takes
// memory for each segment. None when the report lists no diagram or may fit.
std::optional<RunError> listing_past_limit(const Model& model, const Options& options);

// The size in bytes of the whole report, measured without keeping or writing it.
std::uint64_t verification_report_size(const Morphology& m, const Model& model,
                                       const Options& options, const Diagram* diagram);

// The report's sections.
void write_digitized_data(std::FILE* out, const Morphology& m, const Model& model,
                          const Options& options);
void write_translation_tables(std::FILE* out, const Morphology& m, const Model& model,
                              const Options& options);
void write_diagram_listing(std::FILE* out, const Diagram* diagram);

}  // namespace arborix
