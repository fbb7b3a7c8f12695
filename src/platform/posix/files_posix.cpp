/*
 * Appends to files directly through a descriptor, with no buffer of its own. O_APPEND places each
 * write at the current end of the file, even when another process has added to it meanwhile.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<AppendFile> OpenForAppend(const std::string& path) override {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixAppendFile>(fd);
  }
  char DirectorySeparator() const override { return '/'; }
};

}  // namespace

FileSystem& Files() {
  static PosixFileSystem files;
  return files;
}

}  // namespace velqo::platform::posix
