#include "support/plugin_fixture.h"

#include <filesystem>

#include "host_interface/run_kind.h"

namespace velqo::testing {

PluginTest::PluginTest() {
  services.console = &console;
  services.clock = &clock;
  services.timer = &timer;
  services.files = &cp866_log;
  platform::Replace(services);
  // The host answers from a script, as an answers file does: each form opens
  // as its first opening has it, and a check that fails ends it. The tests of
  // a person at the forms say so (RunKind::kInteractive).
  SetRunKind(RunKind::kAnswers);
  host = std::make_unique<TestHost>(dir.path());
  host->Start();
}

PluginTest::~PluginTest() {
  SetRunKind(RunKind::kInteractive);  // as the next test's module starts
  platform::RestoreDefault();
}

void PluginTest::ForgetLastUsed() {
  const std::filesystem::path key = user.path() + "/config/velqo/Software/Far/Plugins/Velqo";
  std::error_code error;
  for (const auto& value : std::filesystem::directory_iterator(key, error)) {
    if (value.path().filename().string().rfind("last_", 0) == 0) std::filesystem::remove(value.path(), error);
  }
}

void PluginTest::UsePlatform(platform::Platform more) {
  auto merge = [](auto*& slot, auto* replacement) {
    if (replacement != nullptr) slot = replacement;
  };
  merge(services.console, more.console);
  merge(services.clock, more.clock);
  merge(services.files, more.files);
  merge(services.registry, more.registry);
  merge(services.protection, more.protection);
  merge(services.remote_access, more.remote_access);
  merge(services.pinger, more.pinger);
  merge(services.network, more.network);
  merge(services.serial_ports, more.serial_ports);
  merge(services.timer, more.timer);
  merge(services.folders, more.folders);
  platform::Replace(services);
}

}  // namespace velqo::testing
