// The common ground of plugin tests: a module folder, a configuration folder
// of its own (settings, outbox), the test host started on it, the console,
// clock and pauses replaced by fakes, the send log written in code page 866
// with CR LF, as the Windows plugin writes it (Cp866LogFiles), and the run
// one of an answers file, as the test host answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace velqo::testing {

class PluginTest : public ::testing::Test {
 protected:
  PluginTest();
  ~PluginTest() override;

  // Puts the non-null members of `more` in place, keeping the rest.
  void UsePlatform(platform::Platform more);

  // Removes, straight from the disk, the values that a send keeps for the
  // next one (last_*), so that the next send writes them again: a send
  // writes only the ones that changed, and a sweep of faults over the calls
  // of a recorded send needs each send to make the same calls.
  void ForgetLastUsed();

  TempDir dir;
  TempDir user;
  ScopedEnv config_home{"XDG_CONFIG_HOME", user.Make("config")};
  FakeConsole console;
  FakeClock clock;
  FakeTimer timer;
  Cp866LogFiles cp866_log;
  platform::Platform services;
  std::unique_ptr<TestHost> host;
};

}  // namespace velqo::testing
