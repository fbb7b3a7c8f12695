#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { Close(); }

  // On false, bytes taken in earlier rounds stay in the file.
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
    // Cleared even when close fails, so the destructor's call does not close a number that may
    // have been reused.
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// How long a writer waits for the log's lock: another writer holds it for a
// line, or for the one conversion of an old log, which reads and writes the
// whole log once.
constexpr auto kLockWait = std::chrono::seconds(60);
constexpr auto kLockPoll = std::chrono::milliseconds(5);

class FlockedFile final : public FileLock {
 public:
  explicit FlockedFile(int fd) : fd_(fd) {}
  ~FlockedFile() override { ::close(fd_); }  // the lock goes with the descriptor

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

  LogEncoding LogText() const override { return LogEncoding::kUtf8; }

  std::unique_ptr<FileLock> Lock(const std::string& path) override {
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
        ::close(fd);
        return nullptr;
      }
      std::this_thread::sleep_for(kLockPoll);
    }
    return std::make_unique<FlockedFile>(fd);
  }

  bool ReadTail(const std::string& path, std::size_t size, std::string* tail) override {
    tail->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat info {};
    bool read_all = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (read_all) {
      const off_t length = info.st_size;
      const off_t from = length > static_cast<off_t>(size) ? length - static_cast<off_t>(size) : 0;
      tail->resize(static_cast<std::size_t>(length - from));
      std::size_t done = 0;
      while (done < tail->size()) {
        const ssize_t n = ::pread(fd, tail->data() + done, tail->size() - done, from + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      tail->resize(done);
    }
    ::close(fd);
    return read_all;
  }

  bool Rewrite(const std::string& path, const Conversion& convert) override {
    const int from = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return false;
    struct stat info {};
    // A log that is not written is not made over either.
    if (::fstat(from, &info) != 0 || !S_ISREG(info.st_mode) || !FileRefusal(from).empty()) {
      ::close(from);
      return false;
    }
    std::string temporary = path + ".converting-XXXXXX";
    const int to = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
      ::close(from);
      return false;
    }
    bool ok = ::fchmod(to, info.st_mode & 0777) == 0;
    std::string block(1 << 20, '\0');
    while (ok) {
      const ssize_t n = ::read(from, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      const bool last = n == 0;
      ok = WriteAll(to, convert(std::string_view(block.data(), static_cast<std::size_t>(n)), last));
      if (last) break;
    }
    ok = ok && ::fsync(to) == 0;
    ok = ::close(to) == 0 && ok;
    ::close(from);
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(temporary.c_str());
      return false;
    }
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
    return true;
  }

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
