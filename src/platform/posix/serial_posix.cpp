#include "platform/posix/serial_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>

#include "platform/posix/config_folder_posix.h"
#include "platform/posix/posix_layers.h"
#include "platform/posix/stoppable_wait_posix.h"

namespace velqo::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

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

// The speed codes of termios for the speeds a modem line may run at.
bool SpeedCode(uint32_t speed, speed_t* code) {
  static const struct {
    uint32_t speed;
    speed_t code;
  } kSpeeds[] = {{110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
                 {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}};
  for (const auto& entry : kSpeeds) {
    if (entry.speed == speed) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

}  // namespace

bool FramingFlags(const LineSettings& settings, tcflag_t* flags) {
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (settings.data_bits < 5 || settings.data_bits > 8) return false;
  if (settings.stop_bits != 1 && settings.stop_bits != 2) return false;
  *flags = kSizes[settings.data_bits - 5];
  if (settings.parity != Parity::kNone) *flags |= PARENB;
  if (settings.parity == Parity::kOdd) *flags |= PARODD;
  if (settings.stop_bits == 2) *flags |= CSTOPB;
  return true;
}

namespace {

constexpr tcflag_t kFramingMask = CSIZE | PARENB | PARODD | CSTOPB;

class TtyPort final : public SerialPort {
 public:
  TtyPort(int fd, const termios& saved, bool readable, int write_stall_ms)
      : fd_(fd), saved_(saved), readable_(readable), write_stall_ms_(write_stall_ms) {}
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
        StoppablePoll(&room, 1, static_cast<int>(left));
        if (StopRequested()) return false;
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

  // End of file (a modem line that lost its carrier) and EIO (the far side
  // of the line is gone) fail the read; only the limit passing without a
  // byte gives an empty one.
  bool Read(char* data, std::size_t room, int limit_ms, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0 || !readable_) return false;
    if (room == 0) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
    for (;;) {
      const ssize_t n = ::read(fd_, data, room);
      if (n > 0) {
        *got = static_cast<std::size_t>(n);
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return true;
      pollfd ready{fd_, POLLIN, 0};
      if (StoppablePoll(&ready, 1, static_cast<int>(left)) < 0) return false;
      if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return false;
      if (StopRequested()) return true;  // as if the time had passed
    }
  }

  // Raw both ways: bytes pass unchanged, nothing is echoed, no character
  // stops the output. The modem's control lines are not waited for, so the
  // modem can be spoken to before it has a carrier; a lost carrier shows in
  // its own words. Hardware flow control stays as the system has it.
  bool ApplyLine(const LineSettings& settings) override {
    if (fd_ < 0 || !readable_) return false;
    speed_t speed = 0;
    tcflag_t framing = 0;
    if (!SpeedCode(settings.speed, &speed) || !FramingFlags(settings, &framing)) return false;
    termios line{};
    if (tcgetattr(fd_, &line) != 0) return false;
    line.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                           IXOFF | IXANY | INPCK);
    line.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    line.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag = (line.c_cflag & ~kFramingMask) | framing | CREAD | CLOCAL;
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, speed) != 0 || cfsetospeed(&line, speed) != 0) return false;
    applied_ = true;  // from here on Close drains and restores with care
    // The speed and the raw mode are read back; the framing is not, since a
    // pseudo-terminal always reports 8 bits without parity.
    termios now{};
    return tcsetattr(fd_, TCSANOW, &line) == 0 && tcgetattr(fd_, &now) == 0 && cfgetospeed(&now) == speed &&
           (now.c_lflag & ICANON) == 0;
  }

  // The line gets its own settings back; the lock goes with the descriptor.
  // Bytes still queued at a speed of ours go out first, within a bound.
  void Close() override {
    if (fd_ < 0) return;
    if (applied_) DrainOutput();
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  void DrainOutput() {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDrainLimitMs);
    int queued = 0;
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
      ::poll(nullptr, 0, 10);
    }
  }

  int fd_;
  termios saved_;
  bool readable_;
  int write_stall_ms_;
  bool applied_ = false;
};

// Opens, locks and prepares the device; -1 when it is refused. O_NONBLOCK
// keeps the open from waiting for a carrier that a modem in command state
// does not raise.
int OpenDevice(const std::string& path, PortAccess access, termios* saved) {
  const int mode = access == PortAccess::kReadWrite ? O_RDWR : O_WRONLY;
  const int fd = ::open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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

std::string DevicesFolderPath() {
  const std::string config = ConfigFolderPath();
  return config.empty() ? std::string() : config + "/devices/";
}

std::string SerialDevicePath(int32_t number) {
  if (number < 1) return {};
  const std::string folder = DevicesFolderPath();
  if (!folder.empty()) {
    const std::string link = folder + "com" + std::to_string(number);
    struct stat status {};
    if (lstat(link.c_str(), &status) == 0) return link;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::string TtyPorts::DeviceOf(int32_t number) const {
  const std::string path = SerialDevicePath(number);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  if (path.empty() || length <= 0) return path;
  return path + " -> " + std::string(target, static_cast<std::size_t>(length));
}

std::unique_ptr<SerialPort> TtyPorts::Open(int32_t number, PortAccess access) {
  const std::string path = SerialDevicePath(number);
  if (path.empty()) return nullptr;
  termios saved{};
  const int fd = OpenDevice(path, access, &saved);
  if (fd < 0) return nullptr;
  return std::make_unique<TtyPort>(fd, saved, access == PortAccess::kReadWrite, write_stall_ms_);
}

SerialPorts& Ports() {
  static TtyPorts ports;
  return ports;
}

}  // namespace velqo::platform::posix
