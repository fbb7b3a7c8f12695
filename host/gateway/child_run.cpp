/*
 * Runs one child process at a time and tracks it by `pid_`, which is positive only between a
 * successful Start and the moment the child is reaped. Ended polls without blocking; Stop asks,
 * polls through Ended, and kills at the deadline.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace velqo::gateway {

ChildRun::~ChildRun() {
  if (running()) Stop(8000);
}

bool ChildRun::Start(const std::vector<std::string>& argv, std::string* why) {
  // Built before the fork, because the child of a process with threads may call only
  // async-signal-safe functions. The pointers borrow from `argv`.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = std::string("cannot start a delivery run: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // The gateway blocks the signals it waits for; the run takes them.
    sigset_t none;
    // The signal mask and ignored signals survive execv, so both are reset first.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Catches a parent that died before prctl took effect, for which no signal would come.
    if (::getppid() != parent) ::_exit(127);  // the gateway is gone already
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      // If a standard descriptor was closed, open may have returned that very number, which must
      // stay open.
      if (null > STDERR_FILENO) ::close(null);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

bool ChildRun::Ended(int* status) {
  if (!running()) return true;
  int raw = 0;
  const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == 0) return false;
  // Cleared once reaped, as the system may give the number to another process. Exit code 3 is
  // reported as 3, death by signal 9 as 137, a failed waitpid as -1.
  pid_ = -1;
  *status = done < 0 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

void ChildRun::Stop(int wait_ms) {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (Ended(&status)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace velqo::gateway
