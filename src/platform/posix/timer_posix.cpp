/*
 * Sleeps, rings the controlling terminal's bell and reads a millisecond clock, through one shared
 * timer that keeps no state.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

class PosixTimer final : public Timer {
 public:
  void Sleep(uint32_t ms) override {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into left, so a signal resumes the remainder instead
    // of restarting.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  // The terminal bell; the pitch and length are the terminal's own.
  void Beep(uint32_t, uint32_t) override {
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, "\a", 1);
    (void)ignored;
    ::close(fd);
  }

  uint32_t Ticks() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still spans one
    // wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
  }
};

}  // namespace

Timer& Pauses() {
  static PosixTimer timer;
  return timer;
}

}  // namespace velqo::platform::posix
