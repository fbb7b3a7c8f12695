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

class PosixHeldFile final : public HeldFile {
 public:
  PosixHeldFile(int fd, StoreFileOps& ops) : fd_(fd), ops_(ops) {}
  ~PosixHeldFile() override { ::close(fd_); }

  bool WriteAt(uint64_t offset, const std::string& bytes, bool sync) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return !sync || ops_.Sync(fd_) == 0;
  }

 private:
  int fd_;
  StoreFileOps& ops_;
};

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISLNK(mode)) return FileKind::kLink;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

class PosixDataFolder final : public DataFolder {
 public:
  PosixDataFolder(int fd, StoreFileOps& ops) : fd_(fd), ops_(ops) {}
  ~PosixDataFolder() override { ::close(fd_); }

  bool Create(const std::string& suffix, const std::string& content, std::string* name, Durable durable) override {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string candidate = RandomStem() + suffix;
      if (!UsableFileName(candidate)) return false;
      if (WriteFileAtomically(fd_, candidate, Bytes(content), posix::Replace::kNever, ops_, Now(durable))) {
        *name = candidate;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool Replace(const std::string& name, const std::string& content, Durable durable) override {
    return UsableFileName(name) &&
           WriteFileAtomically(fd_, name, Bytes(content), posix::Replace::kAlways, ops_, Now(durable));
  }

  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    content->clear();
    std::vector<uint8_t> bytes;
    if (!Usable(name) || !ReadSmallFile(fd_, name, limit, &bytes)) return false;
    content->assign(bytes.begin(), bytes.end());
    return true;
  }

  bool List(std::vector<FolderName>* names) override {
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
      if (name == "." || name == "..") continue;
      struct stat info {};
      if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      names->push_back({name, KindOf(info.st_mode)});
    }
    ::closedir(dir);
    return true;
  }

  bool Remove(const std::string& name, Durable durable) override {
    if (!Usable(name)) return false;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno == ENOENT;
    // Until the folder is synced the file may come back after a crash.
    if (!Now(durable)) return true;
    return ops_.Sync(fd_) == 0;
  }

  bool Sync() override {
    if (!unsynced_) return true;
    // One sync of the file system makes every file written since durable,
    // with its name in the folder: far cheaper than a sync for each.
    if (ops_.SyncFileSystem(fd_) != 0) return false;
    unsynced_ = false;
    return true;
  }

  LockResult Lock(const std::string& name, bool make, std::unique_ptr<FolderLock>* lock) override {
    if (!UsableOwnFileName(name)) return LockResult::kFailed;
    const int flags = (make ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::openat(fd_, name.c_str(), flags, 0600);
    if (fd < 0) return errno == ENOENT && !make ? LockResult::kMissing : LockResult::kFailed;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return LockResult::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? LockResult::kBusy : LockResult::kFailed;
    }
    *lock = std::make_unique<PosixLock>(fd);
    return LockResult::kTaken;
  }

  std::unique_ptr<HeldFile> CreateHeld(const std::string& prefix, const std::string& content,
                                       std::string* name) override {
    // Locked under a name being written, then linked to its own: the name
    // never stands for a file that is not locked yet.
    const std::string temporary = ".new-" + RandomStem();
    const int fd = ::openat(fd_, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    auto held = std::make_unique<PosixHeldFile>(fd, ops_);
    const bool ready = ::fchmod(fd, 0600) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && held->WriteAt(0, content, false);
    for (int attempt = 0; ready && attempt < 8; ++attempt) {
      const std::string candidate = prefix + RandomStem();
      if (!UsableOwnFileName(candidate)) break;
      if (ops_.Link(fd_, temporary.c_str(), candidate.c_str()) == 0) {
        ::unlinkat(fd_, temporary.c_str(), 0);
        unsynced_ = true;
        *name = candidate;
        return held;
      }
      if (errno != EEXIST) break;
    }
    ::unlinkat(fd_, temporary.c_str(), 0);
    return nullptr;
  }

 private:
  static bool Usable(const std::string& name) { return UsableFileName(name) || UsableOwnFileName(name); }

  // True when the call is to be durable before it returns; else it is noted
  // for the next Sync.
  bool Now(Durable durable) {
    if (durable == Durable::kNow) return true;
    unsynced_ = true;
    return false;
  }

  int fd_;
  StoreFileOps& ops_;
  bool unsynced_ = false;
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
