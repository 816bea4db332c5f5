#include <csignal>
#include <cstdio>
#include <new>

#include "driver/run.h"
#include "util/interrupt_cleanup.h"

int main(int argc, char** argv) {
  // Past a file size limit a write then fails and is reported, instead of the signal ending
  // the run with a cut-off file.
  std::signal(SIGXFSZ, SIG_IGN);
  arborix::install_interrupt_cleanup();
  try {
    return arborix::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("arborix: can't allocate memory\n", stderr);
    return 1;
  }
}
