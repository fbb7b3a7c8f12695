#include "platform/posix/dialer_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"
#include "platform/posix/watched_program_posix.h"

namespace velqo::platform::posix {
namespace {

constexpr char kDefaultPeers[] = "/etc/ppp/peers";
constexpr char kDefaultProgram[] = "/usr/sbin/pppd";
constexpr char kDefaultInterfaces[] = "/sys/class/net";
constexpr int kHangUpGraceMs = 3000;
constexpr unsigned kInterfaceUp = 0x1;  // IFF_UP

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

}  // namespace

std::string PppOptions(const DialParams& params) {
  std::string options;
  if (!params.user.empty()) options += "user " + QuotedWord(params.user) + "\n";
  if (!params.password.empty()) options += "password " + QuotedWord(params.password) + "\n";
  return options;
}

std::string PppDialer::PeersFolder() const { return !peers_.empty() ? peers_ : kDefaultPeers; }
std::string PppDialer::Program() const { return !program_.empty() ? program_ : kDefaultProgram; }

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
  auto pppd = std::make_unique<WatchedProgram>();
  if (!pppd->Start({Program(), "call", peer, "updetach", "file", "/dev/fd/3"}, read_end.get())) {
    return kDialNotCompleted;
  }
  int status = -1;
  switch (pppd->WaitForEnd(timeout_ms_, &status)) {
    case WatchedProgram::Outcome::kEnded:
      // Up: pppd runs on in a session of its own, and nothing of this dial
      // is left to hang up.
      if (status == 0) return 0;
      break;
    case WatchedProgram::Outcome::kStillRunning:
      break;
    case WatchedProgram::Outcome::kNotStarted:
    case WatchedProgram::Outcome::kLost:
      return kDialNotCompleted;  // nothing is known to run, so nothing is hung up
  }
  // Kept for HangUp, which ends what is left of pppd's process group.
  const DialHandle id = next_handle_++;
  unfinished_[id] = std::move(pppd);
  *handle = id;
  return status > 0 ? static_cast<uint32_t>(status) : kDialNotCompleted;
}

void PppDialer::HangUp(DialHandle handle) {
  const auto found = unfinished_.find(handle);
  if (found == unfinished_.end()) return;
  // Everything still running in the dial's session: pppd, its chat script.
  // pppd is given time to end the link cleanly; what is left then is killed.
  found->second->EndGroup(kHangUpGraceMs);
  unfinished_.erase(found);
}

PppDialer& MachineDialer() {
  static PppDialer dialer;
  return dialer;
}

RemoteAccess& Dialer() { return MachineDialer(); }

}  // namespace velqo::platform::posix
