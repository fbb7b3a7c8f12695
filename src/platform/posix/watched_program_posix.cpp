#include "platform/posix/watched_program_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

extern char** environ;

namespace velqo::platform::posix {
namespace {

// What the watcher reports, as one 32-bit word: the program's exit status
// (0 to 255), or one of these.
constexpr int32_t kReportSignalled = -1;
constexpr int32_t kReportNotStarted = -2;

// The orders it takes; closing the channel without one means "let go".
constexpr char kOrderEndGroup = 'h';

// The watcher's descriptors, in fixed places: 0 to 2 are /dev/null and 3 is
// what the program gets as its own 3, so that the program is handed exactly
// these.
constexpr int kPassFd = 3;
constexpr int kStatusFd = 4;
constexpr int kControlFd = 5;
// Above every descriptor the caller passes in, and above the fixed places.
constexpr int kLowestCopy = 10;

// How long a let-go or a hang-up may take beyond its grace before we stop
// waiting for the watcher.
constexpr int kWatcherEndMs = 2000;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int MsLeft(int64_t deadline) {
  const int64_t left = deadline - NowMs();
  return left <= 0 ? 0 : static_cast<int>(left > INT_MAX ? INT_MAX : left);
}

// poll() on one descriptor until `deadline`, going on after a signal. The
// returned events, 0 when the time passed.
short PollUntil(int fd, int64_t deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, MsLeft(deadline));
    if (ready > 0) return entry.revents;
    if (ready == 0) return 0;
    if (errno != EINTR) return POLLERR;
  }
}

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// ---- In the watcher and the program: async-signal-safe calls only. ----

[[noreturn]] void Quit(int code) { ::_exit(code); }

bool WriteWord(int fd, int32_t word) {
  const char* bytes = reinterpret_cast<const char*>(&word);
  std::size_t done = 0;
  while (done < sizeof word) {
    const ssize_t n = ::write(fd, bytes + done, sizeof word - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void DefaultSignals() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor from `first` on but `keep`.
void CloseFromBut(int first, int keep) {
  if (keep > first) ::close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0);
  ::close_range(static_cast<unsigned>(keep + 1), ~0u, 0);
}

// The program's side of the fork: a session of its own, /dev/null as 0 to 2
// and the passed descriptor as 3 (both set up by the watcher), then the exec.
// Why an exec failed goes back through `exec_error_fd`, which an exec closes.
[[noreturn]] void RunProgram(char* const* argv, char* const* envp, int exec_error_fd) {
  ::setsid();
  DefaultSignals();
  CloseFromBut(kPassFd + 1, exec_error_fd);
  ::execve(argv[0], argv, envp);
  WriteWord(exec_error_fd, errno);
  Quit(127);
}

// Waits until `deadline` for `pid` to end, leaving it unreaped. True when it
// has ended, with `info` filled.
bool WaitUnreaped(pid_t pid, int pidfd, int64_t deadline, siginfo_t* info) {
  for (;;) {
    *info = siginfo_t{};
    if (::waitid(P_PID, static_cast<id_t>(pid), info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info->si_pid == pid) return true;
    } else if (errno != EINTR) {
      return false;
    }
    const int left = MsLeft(deadline);
    if (left == 0) return false;
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      ::poll(&ready, 1, left);
    } else {
      // Without process descriptors, look again shortly.
      timespec pause{0, 20 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

void Reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Puts `pass_fd`, `status_fd` and `control_fd` in their fixed places and
// closes every other descriptor: nothing of the host stays open in here.
bool TakeDescriptors(int pass_fd, int status_fd, int control_fd) {
  int base = kLowestCopy;
  for (int fd : {pass_fd, status_fd, control_fd}) base = fd >= base ? fd + 1 : base;
  // Copies above everything first, so that filling a fixed place never
  // overwrites a descriptor still to be placed.
  const int copies[] = {::fcntl(pass_fd, F_DUPFD, base), ::fcntl(status_fd, F_DUPFD, base),
                        ::fcntl(control_fd, F_DUPFD, base)};
  const int places[] = {kPassFd, kStatusFd, kControlFd};
  for (int i = 0; i < 3; ++i) {
    if (copies[i] < 0 || ::dup2(copies[i], places[i]) != places[i]) return false;
  }
  ::close_range(kControlFd + 1, ~0u, 0);
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd < 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd != null_fd && ::dup2(null_fd, fd) != fd) return false;
  }
  if (null_fd > 2) ::close(null_fd);
  return true;
}

// Waits for the program to end, reporting how it did, until an order comes
// or the channel closes. True for the order to end the program's group.
bool WaitForOrder(pid_t program, int pidfd) {
  bool ended = false;
  for (;;) {
    siginfo_t info{};
    if (!ended && WaitUnreaped(program, pidfd, NowMs(), &info)) {
      ended = true;
      WriteWord(kStatusFd, info.si_code == CLD_EXITED ? info.si_status : kReportSignalled);
    }
    pollfd watch[2] = {{kControlFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const nfds_t count = !ended && pidfd >= 0 ? 2 : 1;
    // Without process descriptors, look again shortly.
    const int ready = ::poll(watch, count, !ended && pidfd < 0 ? 20 : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready > 0 && watch[0].revents != 0) {
      char order = 0;
      ssize_t n;
      while ((n = ::read(kControlFd, &order, 1)) < 0 && errno == EINTR) {
      }
      return n == 1 && order == kOrderEndGroup;
    }
  }
}

// The watcher: starts the program, reports how it ended, then does as told.
[[noreturn]] void Watch(char* const* argv, char* const* envp, int pass_fd, int status_fd, int control_fd) {
  ::setsid();  // out of the host's session: its terminal's signals are not for us
  DefaultSignals();
  // A report to a reader that is gone must not end the watcher before it has
  // done its part.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  int exec_pipe[2];
  if (!TakeDescriptors(pass_fd, status_fd, control_fd) || ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    WriteWord(kStatusFd, kReportNotStarted);
    Quit(1);
  }
  const pid_t program = ::_Fork();
  if (program == 0) RunProgram(argv, envp, exec_pipe[1]);
  ::close(exec_pipe[1]);
  ::close(kPassFd);
  if (program < 0) {
    WriteWord(kStatusFd, kReportNotStarted);
    Quit(1);
  }
  int32_t exec_error = 0;
  ssize_t got;
  while ((got = ::read(exec_pipe[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(exec_pipe[0]);
  if (got > 0) {
    Reap(program);
    WriteWord(kStatusFd, kReportNotStarted);
    Quit(0);
  }

  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  siginfo_t info{};
  if (WaitForOrder(program, pidfd)) {
    // The program is still unreaped, so its group id is still its own.
    int32_t grace_ms = 0;
    while (::read(kControlFd, &grace_ms, sizeof grace_ms) < 0 && errno == EINTR) {
    }
    ::kill(-program, SIGTERM);
    WaitUnreaped(program, pidfd, NowMs() + (grace_ms > 0 ? grace_ms : 0), &info);
    ::kill(-program, SIGKILL);
    Reap(program);
  } else if (WaitUnreaped(program, pidfd, NowMs(), &info)) {
    // Let go: an ended program is reaped; one that runs on is left to itself.
    Reap(program);
  }
  Quit(0);
}

}  // namespace

bool WatchedProgram::Start(const std::vector<std::string>& args, int pass_fd) {
  if (args.empty() || watcher_ >= 0) return false;
  // Everything the watcher and the program use is made before the fork.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char* const* envp = environ;
  int status_pipe[2], control[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return false;
  // A socket, so that an order to a watcher that is gone fails without a SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  const pid_t watcher = ::_Fork();
  if (watcher == 0) Watch(argv.data(), envp, pass_fd, status_pipe[1], control[1]);
  ::close(status_pipe[1]);
  ::close(control[1]);
  if (watcher < 0) {
    ::close(status_pipe[0]);
    ::close(control[0]);
    return false;
  }
  watcher_ = watcher;
  status_fd_ = status_pipe[0];
  control_fd_ = control[0];
  reported_ = false;
  return true;
}

WatchedProgram::Outcome WatchedProgram::WaitForEnd(int timeout_ms, int* exit_status) {
  *exit_status = -1;
  if (!reported_) {
    if (status_fd_ < 0) return Outcome::kLost;
    const int64_t deadline = NowMs() + (timeout_ms > 0 ? timeout_ms : 0);
    int32_t word = 0;
    std::size_t done = 0;
    while (done < sizeof word) {
      const short events = PollUntil(status_fd_, deadline);
      if (events == 0) return Outcome::kStillRunning;
      const ssize_t n = ::read(status_fd_, reinterpret_cast<char*>(&word) + done, sizeof word - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Outcome::kLost;
      done += static_cast<std::size_t>(n);
    }
    reported_ = true;
    report_ = word;
  }
  if (report_ == kReportNotStarted) return Outcome::kNotStarted;
  *exit_status = report_ >= 0 ? report_ : -1;
  return Outcome::kEnded;
}

void WatchedProgram::Finish(char order, int wait_ms) {
  if (watcher_ < 0) return;
  if (order != 0) {
    const int32_t grace = wait_ms;
    char message[1 + sizeof grace];
    message[0] = order;
    for (std::size_t i = 0; i < sizeof grace; ++i) message[1 + i] = reinterpret_cast<const char*>(&grace)[i];
    // Far smaller than a socket buffer holds; to a watcher that is gone it fails quietly.
    ::send(control_fd_, message, sizeof message, MSG_NOSIGNAL);
  }
  CloseFd(&control_fd_);
  // The watcher closes its end of the report pipe when it ends.
  bool ended = false;
  const int64_t deadline = NowMs() + (wait_ms > 0 ? wait_ms : 0) + kWatcherEndMs;
  char drain[16];
  while (status_fd_ >= 0 && PollUntil(status_fd_, deadline) != 0) {
    const ssize_t n = ::read(status_fd_, drain, sizeof drain);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
  }
  CloseFd(&status_fd_);
  // Reaped here unless the host reaps its children itself (then ECHILD).
  if (ended) {
    while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else {
    ::waitpid(watcher_, nullptr, WNOHANG);
  }
  watcher_ = -1;
}

void WatchedProgram::EndGroup(int grace_ms) { Finish(kOrderEndGroup, grace_ms); }

void WatchedProgram::Release() { Finish(0, 0); }

WatchedProgram::~WatchedProgram() { Release(); }

}  // namespace velqo::platform::posix
