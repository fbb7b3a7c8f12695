/*
 * Runs a Python script as a child process, its standard input and output joined to the test by two
 * pipes. The constructor spawns it, FirstLine reads its report from the output pipe, and PortIn
 * picks a number out of such a report. Nothing is written to the input pipe: the destructor closes
 * it as the signal to stop, then waits, and sends signals only if the child stays.
 */
#include "support/helper_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace velqo::testing {
namespace {

constexpr int kStopLimitMs = 10000;

// Waits at most `limit_ms` for `pid` to end; true when it did (and is reaped).
bool Reaped(pid_t pid, int limit_ms) {
  const int kSlice = 20;
  for (int waited = 0; waited <= limit_ms; waited += kSlice) {
    int status = 0;
    // waitpid gives 0 while the child still runs; its pid, or -1 when there is no such child, ends
    // the wait.
    if (waitpid(pid, &status, WNOHANG) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSlice));
  }
  return false;
}

}  // namespace

HelperProcess::HelperProcess(const std::string& script, const std::vector<std::string>& arguments) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and never see it end. The copies that dup2 makes at 0 and 1 do not carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipes for " << script;
    return;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    ADD_FAILURE() << "no pipes for " << script;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string python = "/usr/bin/python3";
  std::string path = std::string(VELQO_SOURCE_DIR) + "/tests/support/" + script;
  // -B: the helpers import one another, and nothing is written beside them.
  std::vector<std::string> words = {python, "-B", path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // While the parent held this write end, FirstLine could not see end of file from a child that
  // ended early.
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << python << " " << path;
  }
}

HelperProcess::~HelperProcess() {
  if (to_child_ >= 0) close(to_child_);
  if (pid_ > 0 && !Reaped(pid_, kStopLimitMs)) {
    kill(pid_, SIGTERM);
    if (!Reaped(pid_, kStopLimitMs)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (from_child_ >= 0) close(from_child_);
}

std::string HelperProcess::FirstLine(int limit_ms) {
  std::string line;
  if (from_child_ < 0) return line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return line;
    pollfd ready{from_child_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the one deadline for the whole
    // line decides.
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char c;
    if (read(from_child_, &c, 1) != 1) return line;  // it ended first
    if (c == '\n') return line;
    line += c;
  }
}

int PortIn(const std::string& ports_line, const std::string& name) {
  // The quotes keep "ca" from matching inside "other_ca". In {"https": 40001} the key for "https"
  // ends just before the 4, and atoi stops at the brace.
  const std::string key = "\"" + name + "\": ";
  const std::size_t at = ports_line.find(key);
  return at == std::string::npos ? 0 : std::atoi(ports_line.c_str() + at + key.size());
}

}  // namespace velqo::testing
