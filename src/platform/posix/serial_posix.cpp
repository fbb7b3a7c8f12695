#include "platform/posix/serial_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
std::string DevicesFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/velqo/devices/";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config/velqo/devices/";
}

// Whether some other open of the device has made it exclusive. Root may open
// such a device anyway, so it is asked rather than left to open() alone.
bool HeldExclusively(int fd) {
#ifdef TIOCGEXCL
  int exclusive = 0;
  return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
  (void)fd;
  return false;
#endif
}

class TtyPort final : public SerialPort {
 public:
  TtyPort(int fd, const termios& saved, int write_stall_ms)
      : fd_(fd), saved_(saved), write_stall_ms_(write_stall_ms) {}
  ~TtyPort() override { Close(); }

  // The descriptor is non-blocking, so that a line that takes no bytes is
  // noticed: the write waits for room, and gives up after write_stall_ms_
  // without progress.
  bool Write(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (fd_ < 0) return false;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(write_stall_ms_);
    while (*written < size) {
      const ssize_t n = ::write(fd_, data + *written, size - *written);
      if (n > 0) {
        *written += static_cast<std::size_t>(n);
        deadline = Clock::now() + std::chrono::milliseconds(write_stall_ms_);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd room{fd_, POLLOUT, 0};
        ::poll(&room, 1, static_cast<int>(left));
        continue;
      }
      return false;
    }
    return true;
  }

  bool SetDtr(bool on) override {
    if (fd_ < 0) return false;
    int bits = TIOCM_DTR;
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
  }

  // The line gets its own settings back; the lock goes with the descriptor.
  void Close() override {
    if (fd_ < 0) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  termios saved_;
  int write_stall_ms_;
};

// Opens, locks and prepares the device; -1 when it is refused. O_NONBLOCK
// keeps the open from waiting for a carrier that a modem in command state
// does not raise.
int OpenDevice(const std::string& path, termios* saved) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  const bool usable = fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && tcgetattr(fd, saved) == 0 &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0 && !HeldExclusively(fd);
  if (!usable) {
    ::close(fd);
    return -1;
  }
  termios settings = *saved;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  termios applied{};
  const bool ready = ioctl(fd, TIOCEXCL) == 0 && tcsetattr(fd, TCSANOW, &settings) == 0 &&
                     tcgetattr(fd, &applied) == 0 && (applied.c_oflag & OPOST) == 0;
  if (!ready) {
    tcsetattr(fd, TCSANOW, saved);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string SerialDevicePath(int32_t number) {
  if (number < 1) return {};
  const std::string folder = DevicesFolder();
  if (!folder.empty()) {
    const std::string link = folder + "com" + std::to_string(number);
    struct stat status {};
    if (lstat(link.c_str(), &status) == 0) return link;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<SerialPort> TtyPorts::Open(int32_t number) {
  const std::string path = SerialDevicePath(number);
  if (path.empty()) return nullptr;
  termios saved{};
  const int fd = OpenDevice(path, &saved);
  if (fd < 0) return nullptr;
  return std::make_unique<TtyPort>(fd, saved, write_stall_ms_);
}

SerialPorts& Ports() {
  static TtyPorts ports;
  return ports;
}

}  // namespace velqo::platform::posix
