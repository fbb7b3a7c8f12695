// One delivery run of the gateway: velqo itself in a child process, which
// sends what is due in the gateway's outbox as `velqo --retry` does, so that
// a send that hangs or crashes never stops the gateway from taking pages.
// The child dies with the gateway when the gateway dies, however it dies, as
// if it were one process: the outbox's record of the run then leaves each
// page waiting and due, or of unknown delivery when it may have arrived. A
// gateway that stops in order asks it to end its step (SIGTERM) instead.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velqo::gateway {

class ChildRun {
 public:
  ~ChildRun();
  // Starts `argv` (the program first), its standard input and output on
  // /dev/null, its error output the gateway's. False, with `why`, when it
  // cannot start.
  bool Start(const std::vector<std::string>& argv, std::string* why);
  bool running() const { return pid_ > 0; }
  // True once the child has ended (its status in `status`); at once.
  bool Ended(int* status);
  // Asks it to end its step (SIGTERM) and waits up to `wait_ms`; then ends it.
  void Stop(int wait_ms);

 private:
  pid_t pid_ = -1;
};

}  // namespace velqo::gateway
