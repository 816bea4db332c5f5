// The sticky error indicator of an output stream as the writers report it.
#pragma once

#include <cstdio>

namespace arborix {

constexpr int kWriteFailed = 16;

inline int stream_status(std::FILE* stream) {
  return std::ferror(stream) ? kWriteFailed : 0;
}

}  // namespace arborix
