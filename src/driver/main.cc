#include <cstdio>
#include <new>

#include "driver/run.h"
#include "util/alloc.h"

int main(int argc, char** argv) {
  try {
    return arborix::run(argc, argv);
  } catch (const arborix::RunEnded& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    std::fputs("arborix: can't allocate memory\n", stderr);
    return 1;
  }
}
