// Every test runs with its per-user folders in a fresh temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static velqo::testing::TempDir home;
  setenv("XDG_CONFIG_HOME", home.Make("config").c_str(), 1);
  setenv("XDG_STATE_HOME", home.Make("state").c_str(), 1);
  setenv("XDG_DATA_HOME", home.Make("data").c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
