/*
 * Picks the writer that fits the output syntax and hands back its status unchanged; KALVEN takes
 * whatever the three tests let pass, and its writer is the one that gets the progress sink.
 */
#include "output/model_file.h"

#include "output/kalven_writer.h"
#include "output/lorma_writer.h"
#include "output/neuroml_writer.h"
#include "output/swc_model.h"

namespace arborix {

int write_model(std::FILE* out, const Morphology& m, const Model& model, const Options& options,
                ProgressSink* progress) {
  if (options.output_syntax == OutputSyntax::swc) return write_swc_model(out, m);
  if (options.output_syntax == OutputSyntax::neuroml) return write_neuroml(out, m, model, options);
  if (is_lorma_family(options.output_syntax)) return write_lorma(out, m, model, options);
  return write_kalven(out, m, model, options, progress);
}

}  // namespace arborix
