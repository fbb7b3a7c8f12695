// What one SendLog line costs when the log already holds 1 MB, and when it
// holds 1 GB (a sparse file); prints the ratio of the two. Appending should
// not depend on the size of the log.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_interface/module_state.h"
#include "log/send_log.h"
#include "ratio_reporter.h"

namespace {

constexpr off_t kMegabyte = off_t{1} << 20;
constexpr off_t kGigabyte = off_t{1} << 30;
// Lines appended before the log is cut back to its starting size.
constexpr int64_t kLinesPerRound = 4096;

const std::string kLine = std::string(velqo::kLogInner) + "PAGE 1234567. Server response: 250 Pager ID Accepted";

// A fresh folder for the log, removed with everything in it at the end of the program.
struct LogFolderHolder {
  LogFolderHolder() : path((std::filesystem::temp_directory_path() / "velqo-bench-XXXXXX").string()) {
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~LogFolderHolder() { std::filesystem::remove_all(path); }
  std::string path;
};

const std::string& LogFolder() {
  static const LogFolderHolder folder;
  return folder.path;
}

std::string LogPath() { return LogFolder() + "/send.log"; }

// A log of `size` bytes: written lines for a small log, a hole for a large one.
void PrepareLog(off_t size, bool sparse) {
  const int fd = ::open(LogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (!sparse) {
    const std::string line = "01/01  00:00:00  " + kLine + "\r\n";
    for (off_t written = 0; written < size; written += static_cast<off_t>(line.size())) {
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    }
  }
  if (::ftruncate(fd, size) != 0) std::abort();
  ::close(fd);
}

void CutBack(off_t size) {
  if (::truncate(LogPath().c_str(), size) != 0) std::abort();
}

void AppendLines(benchmark::State& state, off_t size, bool sparse) {
  velqo::PluginDir = LogFolder() + "/";
  PrepareLog(size, sparse);
  int64_t lines = 0;
  for (auto _ : state) {
    velqo::SendLog(kLine);
    if (++lines % kLinesPerRound == 0) {
      state.PauseTiming();
      CutBack(size);
      state.ResumeTiming();
    }
  }
  state.counters["log_MB"] = static_cast<double>(size / kMegabyte);
  std::remove(LogPath().c_str());
}

void BM_SendLogInto1MB(benchmark::State& state) { AppendLines(state, kMegabyte, false); }
BENCHMARK(BM_SendLogInto1MB);

void BM_SendLogInto1GBSparse(benchmark::State& state) { AppendLines(state, kGigabyte, true); }
BENCHMARK(BM_SendLogInto1GBSparse);

}  // namespace

int main(int argc, char** argv) {
  // Nothing here reads settings, but keep the user's folders out of reach all the same.
  setenv("XDG_CONFIG_HOME", LogFolder().c_str(), 1);
  setenv("XDG_STATE_HOME", LogFolder().c_str(), 1);
  return velqo::bench::RunAndPrintRatio(argc, argv, "SendLog per line, 1 GB sparse log / 1 MB log",
                                        "BM_SendLogInto1GBSparse", "BM_SendLogInto1MB");
}
