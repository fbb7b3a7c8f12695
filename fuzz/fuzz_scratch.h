// A folder of the fuzz target's own for the files it writes: on a memory
// file system where there is one (syncs cost nothing there), made once per
// run and removed with everything in it when the run ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"

inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                             : tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir
                                                                     : "/tmp";
    std::string name = base + "/velqo-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
    return name;
  }();
  static const bool removed_at_exit = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    }) == 0;
  }();
  (void)removed_at_exit;
  return folder;
}
