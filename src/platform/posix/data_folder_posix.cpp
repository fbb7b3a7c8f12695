#include "platform/posix/data_folder_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

constexpr char kLockFile[] = ".lock";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A stem no other file is likely to have; the file system makes sure.
std::string RandomStem() {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    random = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(time(nullptr)) ^
             reinterpret_cast<uintptr_t>(&random);
  }
  char stem[24];
  std::snprintf(stem, sizeof stem, "%016llx", static_cast<unsigned long long>(random));
  return stem;
}

class PosixLock final : public FolderLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }  // closing the descriptor releases the lock

 private:
  int fd_;
};

class PosixDataFolder final : public DataFolder {
 public:
  PosixDataFolder(int fd, StoreFileOps& ops) : fd_(fd), ops_(ops) {}
  ~PosixDataFolder() override { ::close(fd_); }

  bool Create(const std::string& suffix, const std::string& content, std::string* name) override {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string candidate = RandomStem() + suffix;
      if (!UsableFileName(candidate)) return false;
      if (WriteFileAtomically(fd_, candidate, Bytes(content), posix::Replace::kNever, ops_)) {
        *name = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool Replace(const std::string& name, const std::string& content) override {
    return UsableFileName(name) && WriteFileAtomically(fd_, name, Bytes(content), posix::Replace::kAlways, ops_);
  }

  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    content->clear();
    std::vector<uint8_t> bytes;
    if (!UsableFileName(name) || !ReadSmallFile(fd_, name, limit, &bytes)) return false;
    content->assign(bytes.begin(), bytes.end());
    return true;
  }

  bool List(std::vector<std::string>* names) override {
    names->clear();
    const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      ::close(copy);
      return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat info {};
      if (name[0] == '.' || ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(info.st_mode)) {
        continue;
      }
      names->push_back(name);
    }
    ::closedir(dir);
    return true;
  }

  bool Remove(const std::string& name) override {
    if (!UsableFileName(name)) return false;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno == ENOENT;
    // Until the folder is synced the file may come back after a crash.
    return ops_.Sync(fd_) == 0;
  }

  LockResult Lock(std::unique_ptr<FolderLock>* lock) override {
    const int fd = ::openat(fd_, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LockResult::kFailed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? LockResult::kBusy : LockResult::kFailed;
    }
    *lock = std::make_unique<PosixLock>(fd);
    return LockResult::kTaken;
  }

 private:
  int fd_;
  StoreFileOps& ops_;
};

}  // namespace

std::unique_ptr<DataFolder> PosixDataFolders::Open(const std::string& name) {
  if (!UsableFileName(name)) return nullptr;
  FdCloser config(OpenConfigFolder());
  if (config.get() < 0) return nullptr;
  const int fd = OpenOrMakeFolder(config.get(), name);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixDataFolder>(fd, ops_);
}

DataFolders& UserDataFolders() {
  static PosixDataFolders folders;
  return folders;
}

}  // namespace velqo::platform::posix
