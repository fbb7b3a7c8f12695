/*
 * Turns terminal bytes into key events. Peek first feeds what the terminal holds to the decoder,
 * whose event list keeps the events until Read removes them. Read takes in nothing new from the
 * terminal, so events must be peeked before they can be read.
 */
#include "platform/posix/console_posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// True when the descriptor has bytes within `wait_ms`; false on timeout or error.
bool Readable(int fd, int wait_ms) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    int rc = ::poll(&entry, 1, wait_ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0 && (entry.revents & POLLIN) != 0;
  }
}

}  // namespace

bool TerminalInput::Fill() {
  if (!::isatty(fd_)) return false;
  char buffer[256];
  // A lone ESC and the start of a longer key sequence look the same at first. While the decoder
  // has something pending, one more round waits up to 25 ms; bytes that arrive set the wait back
  // to 0, so a later incomplete sequence gets a wait of its own.
  for (int wait_ms = 0;;) {
    while (Readable(fd_, wait_ms)) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      wait_ms = 0;
    }
    decoder_.Decode(/*final=*/false);
    if (!decoder_.HasPending() || wait_ms > 0) break;
    wait_ms = kSequenceWaitMs;  // give the rest of a sequence a moment to arrive
  }
  decoder_.Decode(/*final=*/true);
  return true;
}

bool TerminalInput::Peek(InputRecord* records, uint32_t room, uint32_t* count) {
  *count = 0;
  if (!Fill()) return false;
  auto& events = decoder_.events();
  const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(room, events.size()));
  std::copy_n(events.begin(), n, records);
  *count = n;
  return true;
}

bool TerminalInput::Read(InputRecord* records, uint32_t n, uint32_t* count) {
  *count = 0;
  if (!::isatty(fd_)) return false;
  auto& events = decoder_.events();
  const uint32_t taken = static_cast<uint32_t>(std::min<std::size_t>(n, events.size()));
  std::copy_n(events.begin(), taken, records);
  events.erase(events.begin(), events.begin() + taken);
  *count = taken;
  return true;
}

ConsoleInput& Console() {
  static TerminalInput input(STDIN_FILENO);
  return input;
}

}  // namespace velqo::platform::posix
