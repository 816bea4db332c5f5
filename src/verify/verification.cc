#include "verify/verification.h"

namespace arborix {

int write_verification_file(const Neuron&, const LormaLists&, const Neurites&, const Diagram*,
                            const Diagram*) {
  return 0;
}

}  // namespace arborix
