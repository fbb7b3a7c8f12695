/*
 * Reads a terminal's pending bytes, decodes them into input records and puts back what the caller
 * did not consume. Peek and Read both take everything through TakeAll and then return bytes
 * through GiveBack: Peek all of them, Read those behind the last event handed out. Bytes that the
 * terminal does not take back wait in kept_, which the next TakeAll puts ahead of new input, so
 * the order of typing holds.
 */
#include "platform/posix/console_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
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

bool TerminalInput::TakeAll(std::string* bytes, KeyDecoder* decoder) {
  if (!::isatty(fd_)) return false;
  bytes->swap(kept_);
  kept_.clear();
  char buffer[256];
  for (int wait_ms = 0;;) {
    while (Readable(fd_, wait_ms)) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes->append(buffer, static_cast<std::size_t>(n));
      wait_ms = 0;
    }
    KeyDecoder trial;
    trial.Feed(*bytes);
    trial.Decode(/*final=*/false);
    // Silence during the wait ends the loop. Bytes that do arrive reset wait_ms to 0, so a
    // sequence still cut off after them may wait once more.
    if (!trial.HasPending() || wait_ms > 0) break;
    wait_ms = kSequenceWaitMs;  // give the rest of a sequence a moment to arrive
  }
  decoder->Feed(*bytes);
  decoder->Decode(/*final=*/true);
  return true;
}

void TerminalInput::GiveBack(std::string_view bytes) {
  if (bytes.empty()) return;
  // The bytes were echoed when they were typed; they are not echoed again.
  termios mode{};
  const bool have_mode = ::tcgetattr(fd_, &mode) == 0;
  const bool echoing = have_mode && (mode.c_lflag & (ECHO | ECHONL)) != 0;
  if (echoing) {
    termios quiet = mode;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    ::tcsetattr(fd_, TCSANOW, &quiet);
  }
  // TIOCSTI pushes one byte per call into the terminal's input; if the third of five is refused,
  // given is 2 and the last three are kept.
  std::size_t given = 0;
  while (given < bytes.size() && ::ioctl(fd_, TIOCSTI, bytes.data() + given) == 0) ++given;
  if (echoing) ::tcsetattr(fd_, TCSANOW, &mode);
  kept_.assign(bytes.substr(given));
}

bool TerminalInput::Peek(InputRecord* records, uint32_t room, uint32_t* count) {
  *count = 0;
  std::string bytes;
  KeyDecoder decoder;
  if (!TakeAll(&bytes, &decoder)) return false;
  const auto& events = decoder.events();
  const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(room, events.size()));
  std::copy_n(events.begin(), n, records);
  *count = n;
  GiveBack(bytes);
  return true;
}

bool TerminalInput::Read(InputRecord* records, uint32_t n, uint32_t* count) {
  *count = 0;
  std::string bytes;
  KeyDecoder decoder;
  if (!TakeAll(&bytes, &decoder)) return false;
  const auto& events = decoder.events();
  // If ends() holds 1 and 4 and one event is taken, the bytes from offset 1 go back; with none
  // taken, all do.
  const uint32_t taken = static_cast<uint32_t>(std::min<std::size_t>(n, events.size()));
  std::copy_n(events.begin(), taken, records);
  *count = taken;
  // What came after the events taken stays for the host.
  GiveBack(std::string_view(bytes).substr(taken == 0 ? 0 : decoder.ends()[taken - 1]));
  return true;
}

ConsoleInput& Console() {
  // One object for the whole process, so that kept_ lasts from one call to the next.
  static TerminalInput input(STDIN_FILENO);
  return input;
}

}  // namespace velqo::platform::posix
