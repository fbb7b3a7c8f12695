// Every test runs with its per-user folders in a fresh temporary folder, so
// nothing reads or writes the settings, history, devices or keys of the machine's user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static velqo::testing::TempDir home;
  const std::string config = home.Make("config");
  const std::string state = home.Make("state");
  const std::string data = home.Make("data");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  return RUN_ALL_TESTS();
}
