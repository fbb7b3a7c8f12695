/*
 * Finds the user's folders from the environment, creates and checks them, and reads and replaces
 * small files inside them. A path function gives a string that may be empty, an opening function
 * turns it into a descriptor, and the file functions work relative to that descriptor, so a later
 * change of the path does not redirect them. Writing goes through StoreFileOps for the steps that
 * a caller may substitute. The refusal checks return text, empty for no objection, while the file
 * functions return false and leave the cause in errno.
 */
#include "platform/posix/config_folder_posix.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velqo::platform::posix {

ssize_t StoreFileOps::Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int StoreFileOps::Sync(int fd) { return ::fsync(fd); }
int StoreFileOps::Rename(int dir_fd, const char* from, const char* to) { return ::renameat(dir_fd, from, dir_fd, to); }
int StoreFileOps::Link(int dir_fd, const char* from, const char* to) { return ::linkat(dir_fd, from, dir_fd, to, 0); }
int StoreFileOps::SyncFileSystem(int fd) { return ::syncfs(fd); }

StoreFileOps& SystemFileOps() {
  static StoreFileOps ops;
  return ops;
}

FdCloser::~FdCloser() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // The strings of the entry lie in buffer, so pw_dir is copied into the returned string before
  // the buffer goes.
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

// `variable` when it names an absolute path, else the home folder followed by
// `fallback`; then "/velqo". Empty when no home folder is known.
std::string UserFolderPath(const char* variable, const char* fallback) {
  const char* given = std::getenv(variable);
  std::string base;
  if (given != nullptr && given[0] == '/') {
    base = given;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + fallback;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/srv/conf//" in the variable gives "/srv/conf/velqo".
  return base + "/velqo";
}

// A name for a file being written: it starts with a dot, which no stored name
// does, so a half-written file is never taken for a setting.
std::string TemporaryName() {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without random bytes the process id and the time make the name; uniqueness does not rest on
    // it, as the file is created with O_EXCL.
    random = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(time(nullptr));
  }
  char name[32];
  std::snprintf(name, sizeof name, ".new-%016llx", static_cast<unsigned long long>(random));
  return name;
}

// A write may take only part of the bytes: of 100, a first write of 60 leaves 40 for the next
// turn.
bool WriteAll(StoreFileOps& ops, int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ops.Write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in for the cause that the caller passes
      // on.
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What is wrong with a file or folder of the user's own, from its status.
std::string OwnRefusal(const struct stat& info) {
  if (info.st_uid != ::geteuid()) return "belongs to another user";
  // Mode 0750 leaves 050 under the mask and is refused; 0700 leaves 0.
  if ((info.st_mode & 077) != 0) return "is open to group or others (mode " + ModeText(info.st_mode) + ")";
  return "";
}

}  // namespace

std::string FolderRefusal(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself; stat would follow it, and the next test could never be true.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) return "";
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  return OwnRefusal(info);
}

std::string KeptFoldersRefusal() {
  const struct {
    const char* what;
    std::string path;
  } kept[] = {{"settings folder", ConfigFolderPath()}, {"data folder (the protection key)", DataFolderPath()}};
  for (const auto& folder : kept) {
    const std::string wrong = FolderRefusal(folder.path);
    if (!wrong.empty()) {
      return std::string("the ") + folder.what + " " + folder.path + " " + wrong +
             ": nothing is sent until it is the user's own, closed to others (chmod 700)";
    }
  }
  return "";
}

std::string FileRefusal(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "cannot be looked at";
  if (!S_ISREG(info.st_mode)) return "is not a plain file";
  return OwnRefusal(info);
}

std::string ConfigFolderPath() { return UserFolderPath("XDG_CONFIG_HOME", "/.config"); }

std::string StateFolderPath() { return UserFolderPath("XDG_STATE_HOME", "/.local/state"); }

std::string DataFolderPath() { return UserFolderPath("XDG_DATA_HOME", "/.local/share"); }

bool MakePrivateFolders(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Create the missing folders from the top down.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    // For "/a/b" the parts are "/a" and then, with slash at npos, the whole "/a/b".
    const std::string part = path.substr(0, slash);
    struct stat info {};
    if (::stat(part.c_str(), &info) != 0) {
      // A folder that another process made since the stat shows as EEXIST and is accepted; the
      // stat at the end settles whether the path is a folder.
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
      ::chmod(part.c_str(), 0700);  // exactly, whatever the umask
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int OpenUserFolder(const std::string& path) {
  if (path.empty()) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Only a missing folder is created; any other failure, such as a lack of permission, goes back
  // as -1 at once.
  if (fd >= 0 || errno != ENOENT) return fd;
  if (!MakePrivateFolders(path)) return -1;
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenConfigFolder() { return OpenUserFolder(ConfigFolderPath()); }

int OpenOrMakeFolder(int dir_fd, const std::string& name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir_fd, name.c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // A folder made by another process in between is no error: the second openat, again with
  // O_NOFOLLOW, decides.
  if (::mkdirat(dir_fd, name.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  fd = ::openat(dir_fd, name.c_str(), flags);
  if (fd >= 0) {
    ::fchmod(fd, 0700);  // exactly, whatever the umask
    ::fsync(dir_fd);     // the new folder's entry is made durable with its parent
  }
  return fd;
}

bool WriteFileAtomically(int dir_fd, const std::string& name, const std::vector<uint8_t>& content, Replace mode,
                         StoreFileOps& ops, bool sync) {
  std::string temporary;
  int fd = -1;
  // O_EXCL refuses a name already in use, so up to eight names are tried; any other error ends the
  // attempt at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = TemporaryName();
    fd = ::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  auto give_up = [&](int file_fd) {
    // close and unlinkat may change errno, so the cause of the failure is saved across them.
    const int saved = errno;
    if (file_fd >= 0) ::close(file_fd);
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    errno = saved;
    return false;
  };
  // The umask may have taken bits away; the mode is exactly 0600 all the same.
  if (::fchmod(fd, 0600) != 0) return give_up(fd);
  if (!WriteAll(ops, fd, content.data(), content.size())) return give_up(fd);
  // The data is synced before the file gets its final name; otherwise a crash could leave that
  // name on a file without its content.
  if (sync && ops.Sync(fd) != 0) return give_up(fd);
  // From here on give_up gets -1, as the descriptor must not be closed twice: its number may
  // already belong to another file.
  if (::close(fd) != 0) return give_up(-1);
  if (mode == Replace::kAlways) {
    if (ops.Rename(dir_fd, temporary.c_str(), name.c_str()) != 0) return give_up(-1);
  } else {
    // A link, unlike a rename, fails with EEXIST when the name is taken. Once it is made, the file
    // has two names and the temporary one goes.
    if (ops.Link(dir_fd, temporary.c_str(), name.c_str()) != 0) return give_up(-1);
    ::unlinkat(dir_fd, temporary.c_str(), 0);
  }
  // Until the folder is synced the new entry may not survive a crash.
  return !sync || ops.Sync(dir_fd) == 0;
}

bool ReadSmallFile(int dir_fd, const std::string& name, std::size_t limit, std::vector<uint8_t>* content) {
  content->clear();
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, which the type check
  // below then refuses.
  int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    errno = EFBIG;
    return false;
  }
  // The size is fixed here, so a file that grows during the read still yields no more than the
  // limit.
  content->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < content->size()) {
    ssize_t n = ::read(fd, content->data() + done, content->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // it shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  content->resize(done);
  return true;
}

}  // namespace velqo::platform::posix
