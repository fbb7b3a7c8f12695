// One SNPP conversation of k command steps against a loopback server, with
// the real pauses. At a Timeout of 100 ms its floor is (k + 2) x Timeout: one
// pause after the connect, one after the greeting and after each reply. The
// program prints the wall time divided by that floor, which shows what the
// sockets, the status boxes and the log add on top of the pauses; and the
// same conversation at Timeout 0, where a wait for a reply only polls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_interface/module_state.h"
#include "platform/platform.h"
#include "ratio_reporter.h"
#include "snpp/snpp_conversation.h"
#include "support/script_server.h"

namespace {

// Five PAGE steps, then MESS, SEND and QUIT.
constexpr int kPagerIds = 5;
constexpr int kSteps = kPagerIds + 3;
const char kIds[] = "1001,1002,1003,1004,1005";

// A fresh folder for the log and the settings, removed at the end of the program.
struct FolderHolder {
  FolderHolder() : path((std::filesystem::temp_directory_path() / "velqo-bench-XXXXXX").string()) {
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~FolderHolder() { std::filesystem::remove_all(path); }
  std::string path;
};

const std::string& Folder() {
  static const FolderHolder folder;
  return folder.path;
}

// The console of a user who never presses a key.
class NoKeys final : public velqo::platform::ConsoleInput {
 public:
  bool Peek(velqo::platform::InputRecord*, uint32_t, uint32_t* count) override {
    *count = 0;
    return true;
  }
  bool Read(velqo::platform::InputRecord*, uint32_t, uint32_t* count) override {
    *count = 0;
    return true;
  }
};

void Converse(benchmark::State& state, int timeout) {
  velqo::testing::ScriptServer server;
  server.Greet(velqo::testing::Reply::Text("220 SNPP ready\r\n"));
  server.Otherwise(velqo::testing::Reply::Text("250 OK\r\n"));
  server.On("QUIT", velqo::testing::Reply::Final("221 Goodbye\r\n"));
  velqo::SnppValues values;
  values.pager_ids = kIds;
  values.host = server.host();
  values.port = server.port();
  values.timeout = timeout;
  values.text = "Benchmark page";
  int conversations = 0;
  for (auto _ : state) {
    velqo::SendResults results("snpp", false);
    velqo::SnppConversation(values, "", results);
    ++conversations;
  }
  server.WaitForClosed(conversations);
  // How many of the k steps the last conversation got through.
  const std::string last = server.Received(conversations - 1);
  int steps = 0;
  for (std::size_t at = last.find("\r\n"); at != std::string::npos; at = last.find("\r\n", at + 2)) ++steps;
  state.counters["steps_sent"] = steps;
  state.counters["k"] = kSteps;
  if (timeout > 0 && steps != kSteps) state.SkipWithError("the conversation stopped early");
}

void BM_SnppConversationTimeout100(benchmark::State& state) { Converse(state, 100); }
BENCHMARK(BM_SnppConversationTimeout100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SnppConversationTimeout0(benchmark::State& state) { Converse(state, 0); }
BENCHMARK(BM_SnppConversationTimeout0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
  setenv("XDG_STATE_HOME", Folder().c_str(), 1);
  velqo::PluginDir = Folder() + "/";
  NoKeys keys;
  velqo::platform::Platform services;
  services.console = &keys;
  velqo::platform::Replace(services);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velqo::bench::TimeKeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double wall_ms = reporter.RealTime("BM_SnppConversationTimeout100");
  const double floor_ms = (kSteps + 2) * 100.0;
  if (wall_ms > 0) {
    std::printf("SNPP conversation of %d steps at Timeout 100 ms, wall time / ((k + 2) x Timeout): %.3f\n", kSteps,
                wall_ms / floor_ms);
  }
  const double zero_ms = reporter.RealTime("BM_SnppConversationTimeout0");
  if (zero_ms > 0) std::printf("The same conversation at Timeout 0: %.3f ms\n", zero_ms);
  velqo::platform::RestoreDefault();
  return 0;
}
