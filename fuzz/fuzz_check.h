// The invariant check of the fuzz targets: a broken rule stops the run with a
// message, which libFuzzer reports as a crash and keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                   \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "%s:%d: broken rule: %s\n", __FILE__, __LINE__, #condition);         \
      std::abort();                                                                             \
    }                                                                                           \
  } while (false)
