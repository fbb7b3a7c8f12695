#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { Close(); }

  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // The log is the user's alone: it holds the pages and where they went. A
  // link planted in its place is never followed, and a log that someone else
  // owns or may read or write gets nothing more.
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path, std::string* refused) override {
    refused->clear();
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0;
    // Not blocking, so that a pipe planted in its place cannot hold the run.
    if (!made && errno == EEXIST) fd = ::open(path.c_str(), kAppend | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ELOOP) *refused = "is a symbolic link";
      return nullptr;
    }
    if (made) ::fchmod(fd, 0600);  // exactly, whatever the umask
    *refused = FileRefusal(fd);
    if (!refused->empty()) {
      ::close(fd);
      return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<PosixAppendFile>(fd);
  }
  char DirectorySeparator() const override { return '/'; }

  std::string FullPath(const std::string& path) override {
    if (path.empty() || path[0] == '/') return path;
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return "";
    const std::string folder = here;
    return folder + (folder.back() == '/' ? "" : "/") + path;
  }

  std::string WhyUnreadable(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    return folder ? std::strerror(EISDIR) : "";
  }

  bool LogFolder(const std::string& module_folder, std::string* folder) override {
    if (!Installed(module_folder)) {
      *folder = module_folder;
      return true;
    }
    const std::string state = StateFolderPath();
    // A state folder that is not the user's own keeps no log; the host says so.
    if (!FolderRefusal(state).empty() || !MakePrivateFolders(state)) return false;
    *folder = state + "/";
    return true;
  }

 private:
  static bool Installed(const std::string& module_folder) {
    if (module_folder.empty()) return false;
    struct stat info {};
    return ::stat((module_folder + kInstalledMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
};

}  // namespace

FileSystem& Files() {
  static PosixFileSystem files;
  return files;
}

}  // namespace velqo::platform::posix
