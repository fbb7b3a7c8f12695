/*
 * Runs a Python script as a child process with a folder of its own and two pipes, one into its
 * standard input and one from its standard output. The constructor returns once the script has
 * printed its first line or the wait has ended without one. The input pipe stays open for the
 * object's life, as closing it is the first sign to the script to stop; the destructor then
 * signals and reaps the child.
 */
#include "support/python_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace velqo::testing {
namespace {

// Reads one line from `fd`, giving up after `limit_ms` in all.
std::string ReadLineWithin(int fd, int limit_ms) {
  std::string line;
  const int kSlice = 100;
  for (int waited = 0; waited < limit_ms; waited += kSlice) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kSlice) <= 0) continue;
    char c;
    while (read(fd, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;  // end of output: the server died
  }
  return line;
}

}  // namespace

PythonServer::PythonServer(const std::string& script, int limit_ms) {
  std::string path = std::string(VELQO_SOURCE_DIR) + "/tests/support/" + script;
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
    ADD_FAILURE() << "no pipes for " << script;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // A child that kept the write end of its own input would never see that input end.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string python = "/usr/bin/python3";
  std::string folder = folder_.path();
  char* argv[] = {python.data(), path.data(), folder.data(), nullptr};
  const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With this copy open, the read below would not see the end of output when the server dies.
  close(out_pipe[1]);
  to_server_ = in_pipe[1];
  if (spawned != 0) {
    // Keeps the destructor from signalling or waiting for a child that never started.
    pid_ = -1;
    close(out_pipe[0]);
    ADD_FAILURE() << "cannot start " << python << " " << path;
    return;
  }
  line_ = ReadLineWithin(out_pipe[0], limit_ms);
  close(out_pipe[0]);
}

PythonServer::~PythonServer() {
  if (to_server_ >= 0) close(to_server_);  // the server stops when its input closes
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string PythonServer::Kept(int n, const std::string& suffix) const {
  char stem[16];
  // Pads to three digits: 7 with the suffix ".eml" names the file 007.eml.
  std::snprintf(stem, sizeof stem, "%03d", n);
  return folder_.File(stem + suffix);
}

}  // namespace velqo::testing
