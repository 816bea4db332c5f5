#include <cstdio>
#include <new>

#include "driver/run.h"

int main(int argc, char** argv) {
  try {
    return arborix::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("arborix: can't allocate memory\n", stderr);
    return 1;
  }
}
