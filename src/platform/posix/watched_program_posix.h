// A program run under a watcher: a small child process of ours that starts
// the program in a session of its own and waits for it with the default
// handling of SIGCHLD, whatever the process that loaded the plugin has chosen
// for itself (SIGCHLD ignored, or children reaped by a handler). The watcher
// reports through a pipe how the program ended, and keeps it unreaped until
// it is let go, so that the program's process group id cannot pass to
// another process meanwhile: ending that group never reaches anything but
// what the program started.
//
// Between fork and exit the watcher makes only async-signal-safe calls, as a
// child of a process with threads must.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velqo::platform::posix {

class WatchedProgram {
 public:
  WatchedProgram() = default;
  ~WatchedProgram();  // lets go, as Release
  WatchedProgram(const WatchedProgram&) = delete;
  WatchedProgram& operator=(const WatchedProgram&) = delete;

  // Starts `args` (the program's path first) with `pass_fd` as its
  // descriptor 3, /dev/null as 0, 1 and 2, no other descriptor, every signal
  // at its default and none blocked. False when no watcher could be started.
  bool Start(const std::vector<std::string>& args, int pass_fd);

  enum class Outcome {
    kEnded,         // the program ended: `exit_status` is its exit status, -1 when a signal ended it
    kStillRunning,  // the time passed first
    kNotStarted,    // the program could not be run
    kLost,          // the watcher is gone without a word: nothing is known
  };
  // Waits up to `timeout_ms` for the program to end. Once it has ended, the
  // same outcome is given again at once.
  Outcome WaitForEnd(int timeout_ms, int* exit_status);

  // Ends the program's process group: SIGTERM, up to `grace_ms` for the
  // program to end, then SIGKILL to what is left. The watcher then reaps the
  // program and ends. Returns once the watcher has ended, or after a bound.
  void EndGroup(int grace_ms);

  // Leaves the program's group alone (it runs on, or has ended) and lets the
  // watcher end.
  void Release();

 private:
  void Finish(char order, int wait_ms);

  pid_t watcher_ = -1;
  int status_fd_ = -1;   // the watcher's reports
  int control_fd_ = -1;  // our orders to the watcher
  bool reported_ = false;
  int32_t report_ = 0;
};

}  // namespace velqo::platform::posix
