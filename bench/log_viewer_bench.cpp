// The terminal host's log viewer on a log of 1 MB and on one of 1 GB, made of
// the lines that sends write: the time to the first screen, to End, and to a
// search that has to read the whole log, and the peak of resident memory
// (mapped pages included) of each run. Each size runs in a process of its
// own, so that its peak is its own. Figures are printed; nothing is asserted.
//
//   build/bench/log_viewer_bench [folder]    (the logs go to a temporary
//                                             folder there, removed at the end)
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "text_source.h"
#include "viewer_page.h"

namespace {

using velqo::host::FileBytes;
using velqo::host::TextSource;
using velqo::host::ViewerPage;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 48;
constexpr int kColumns = 160;
constexpr char kLastWords[] = "the last line of the log";

// One send as the log has it: the summary, the steps of an SNPP
// conversation with the CR that each reply leaves, and an error line.
std::vector<std::string> SendLines() {
  const std::string inner = "\xC3\xC4\xC4\xC4 ";
  return {
      "[SMPP] To: 1001,1002. Message: \" Disk full on db1\" via pager.example.net",
      "\xDA\xC4\xC4\xC4 Connecting to SNPP Server. Server response: 220 SNPP (V3) Gateway Ready\r",
      inner + "PAGE 1001. Server response: 250 Pager ID Accepted\r",
      inner + "PAGE 1002. Server response: 250 Pager ID Accepted\r",
      inner + "MESS  1/2 Disk full on db1 . Server response: 250 Message OK\r",
      inner + "SEND. Server response: 250 Message Sent Successfully\r",
      " QUIT. Server response: 221 OK, Goodbye\r",
      "\x8E\xE8\xA8\xA1\xAA\xA0: \x91\xA5\xE0\xA2\xA5\xE0 \xAD\xA5 \xAE\xE2\xA2\xA5\xE2\xA8\xAB",  // Ошибка: Сервер не ответил
  };
}

// Writes a log of at least `size` bytes in the log's own form (time stamps,
// CR LF) whose very last line says kLastWords.
void WriteLog(const std::string& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  const std::vector<std::string> lines = SendLines();
  uint64_t written = 0;
  char stamp[32];
  for (uint64_t n = 0; written < size; ++n) {
    const unsigned seconds = static_cast<unsigned>(n / 4);
    std::snprintf(stamp, sizeof stamp, "%02u/%02u  %02u:%02u:%02u  ", 1 + seconds / 86400 % 28, 1 + seconds / 2419200 % 12,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    const std::string& text = lines[n % lines.size()];
    out << stamp << text << "\r\n";
    written += std::string_view(stamp).size() + text.size() + 2;
  }
  out << "01/01  00:00:00  " << kLastWords << "\r\n";
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  double first_screen_ms = 0, end_ms = 0, find_ms = 0;
  bool found = false;
};

// The viewer's reading and paging, as it runs behind the terminal.
Figures View(const std::string& path) {
  Figures figures;
  Clock::time_point start = Clock::now();
  auto file = std::make_unique<FileBytes>();
  std::string problem;
  if (!file->Open(path, &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::exit(1);
  }
  TextSource text(std::move(file));
  ViewerPage page(text);
  page.Screen(kRows, kColumns);
  figures.first_screen_ms = MsSince(start);

  start = Clock::now();
  page.End(kRows);
  page.Screen(kRows, kColumns);
  figures.end_ms = MsSince(start);

  page.Home();
  start = Clock::now();
  figures.found = page.FindNext(kLastWords, kColumns);
  page.Screen(kRows, kColumns);
  figures.find_ms = MsSince(start);
  return figures;
}

// Runs View in a child process: its figures, and its peak resident memory in KiB.
bool MeasureInChild(const std::string& path, Figures* figures, long* peak_kib) {
  int report[2];
  if (pipe(report) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    const Figures measured = View(path);
    const ssize_t n = write(report[1], &measured, sizeof measured);
    _exit(n == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
  }
  close(report[1]);
  const bool got = read(report[0], figures, sizeof *figures) == static_cast<ssize_t>(sizeof *figures);
  close(report[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  *peak_kib = usage.ru_maxrss;
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  std::string folder = (base / "velqo-viewer-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const struct {
    const char* name;
    uint64_t size;
  } logs[] = {{"1 MB", uint64_t{1} << 20}, {"1 GB", uint64_t{1} << 30}};
  std::printf("%-6s %14s %12s %12s %20s %14s\n", "log", "written in", "1st screen", "End", "find at the end", "peak RSS");
  int failures = 0;
  for (const auto& log : logs) {
    const std::string path = folder + "/send.log";
    const Clock::time_point start = Clock::now();
    WriteLog(path, log.size);
    const double written_ms = MsSince(start);
    Figures figures;
    long peak_kib = 0;
    if (!MeasureInChild(path, &figures, &peak_kib) || !figures.found) {
      std::fprintf(stderr, "the %s run failed\n", log.name);
      ++failures;
    }
    std::printf("%-6s %11.0f ms %9.3f ms %9.3f ms %17.1f ms %11.1f MB\n", log.name, written_ms,
                figures.first_screen_ms, figures.end_ms, figures.find_ms, peak_kib / 1024.0);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
