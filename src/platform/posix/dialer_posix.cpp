#include "platform/posix/dialer_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

extern char** environ;

namespace velqo::platform::posix {
namespace {

constexpr char kDefaultPeers[] = "/etc/ppp/peers";
constexpr char kDefaultProgram[] = "/usr/sbin/pppd";
constexpr char kDefaultInterfaces[] = "/sys/class/net";
constexpr int kOptionsFd = 3;
constexpr int kHangUpGraceMs = 3000;
constexpr unsigned kInterfaceUp = 0x1;  // IFF_UP

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

// The names in `folder` that are not hidden; false when it cannot be read.
bool FolderNames(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names->push_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A word of a pppd options file that reads back as `text` whatever it holds:
// quoted, with every byte but letters and digits as a three-digit octal escape.
std::string QuotedWord(const std::string& text) {
  std::string word = "\"";
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      word += escaped;
    }
  }
  return word + "\"";
}

int64_t NowMs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits up to `timeout_ms` for the child `pid` to end, without reaping it:
// while it is a zombie its process id, and so its process group's, cannot be
// taken by another process. True with its exit status (-1 when a signal ended
// it) when it ended; false when it still runs or is not ours to wait for.
bool WaitForEnd(pid_t pid, int timeout_ms, int* exit_status) {
  const int64_t deadline = NowMs() + timeout_ms;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  FdCloser closer(pidfd);
  for (;;) {
    siginfo_t info {};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == pid) {
        *exit_status = info.si_code == CLD_EXITED ? info.si_status : -1;
        return true;
      }
    } else if (errno != EINTR) {
      return false;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (pidfd >= 0) {
      pollfd ready{pidfd, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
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

// Starts `argv` in a session of its own with the options pipe on descriptor
// 3 and /dev/null for the rest; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& args, int options_fd) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, options_fd, kOptionsFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kOptionsFd + 1);
  // The host's own signal choices are not passed on.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

}  // namespace

std::string PppOptions(const DialParams& params) {
  std::string options;
  if (!params.user.empty()) options += "user " + QuotedWord(params.user) + "\n";
  if (!params.password.empty()) options += "password " + QuotedWord(params.password) + "\n";
  return options;
}

std::string PppDialer::PeersFolder() const { return !peers_.empty() ? peers_ : EnvOr("VELQO_PPP_PEERS", kDefaultPeers); }
std::string PppDialer::Program() const { return !program_.empty() ? program_ : EnvOr("VELQO_PPPD", kDefaultProgram); }

bool PppDialer::ListEntries(std::vector<std::string>* names) {
  std::vector<std::string> all;
  if (!FolderNames(PeersFolder(), &all)) return false;
  names->clear();
  for (const std::string& name : all) {
    if (IsRegularFile(PeersFolder() + "/" + name)) names->push_back(name);
  }
  return true;
}

bool PppDialer::CountConnections(int* count) {
  *count = 0;
  const std::string folder = interfaces_.empty() ? kDefaultInterfaces : interfaces_;
  std::vector<std::string> names;
  if (!FolderNames(folder, &names)) return false;
  for (const std::string& name : names) {
    if (name.rfind("ppp", 0) != 0) continue;
    FILE* file = std::fopen((folder + "/" + name + "/flags").c_str(), "r");
    if (file == nullptr) continue;
    unsigned flags = 0;
    if (std::fscanf(file, "%x", &flags) == 1 && (flags & kInterfaceUp) != 0) ++*count;
    std::fclose(file);
  }
  return true;
}

uint32_t PppDialer::Dial(const DialParams& params, DialHandle* handle) {
  *handle = 0;
  // The peer file of the entry: the one of that very name, else the first that
  // matches it without regard to case. Only a name read from the peers folder
  // ever reaches pppd.
  std::vector<std::string> entries;
  if (!ListEntries(&entries)) return kDialNotCompleted;
  std::string peer;
  for (const std::string& entry : entries) {
    if (entry == params.entry) peer = entry;
  }
  for (auto it = entries.begin(); peer.empty() && it != entries.end(); ++it) {
    if (SameEntryName(*it, params.entry)) peer = *it;
  }
  if (peer.empty()) return kDialNotCompleted;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return kDialNotCompleted;
  FdCloser read_end(pipe_fds[0]);
  {
    // The options are far smaller than a pipe holds, so this never blocks.
    FdCloser write_end(pipe_fds[1]);
    const std::string options = PppOptions(params);
    std::size_t done = 0;
    while (done < options.size()) {
      const ssize_t n = ::write(write_end.get(), options.data() + done, options.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return kDialNotCompleted;
      done += static_cast<std::size_t>(n);
    }
  }
  const pid_t pid = Spawn({Program(), "call", peer, "updetach", "file", "/dev/fd/3"}, read_end.get());
  if (pid < 0) return kDialNotCompleted;
  int status = -1;
  const bool ended = WaitForEnd(pid, timeout_ms_, &status);
  if (ended && status == 0) {
    // The link is up and pppd runs on in a session of its own; nothing of
    // this dial is left to hang up.
    Reap(pid);
    return 0;
  }
  // Left unreaped for HangUp, which ends the rest of its process group.
  *handle = static_cast<DialHandle>(pid);
  return ended && status > 0 ? static_cast<uint32_t>(status) : kDialNotCompleted;
}

void PppDialer::HangUp(DialHandle handle) {
  if (handle == 0) return;
  const pid_t group = static_cast<pid_t>(handle);
  // Everything still running in the dial's session: pppd, its chat script.
  // pppd is given time to end the link cleanly; what is left then is killed.
  // The unreaped leader keeps the group's id from being reused meanwhile.
  ::kill(-group, SIGTERM);
  int status = 0;
  WaitForEnd(group, kHangUpGraceMs, &status);
  ::kill(-group, SIGKILL);
  Reap(group);
}

RemoteAccess& Dialer() {
  static PppDialer dialer;
  return dialer;
}

}  // namespace velqo::platform::posix
