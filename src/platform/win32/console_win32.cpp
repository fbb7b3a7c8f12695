#include <windows.h>

#include <vector>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

InputRecord FromConsole(const INPUT_RECORD& event) {
  InputRecord record;
  record.event_type = event.EventType;
  if (event.EventType == KEY_EVENT) {
    record.key_down = event.Event.KeyEvent.bKeyDown != FALSE;
    record.virtual_key = event.Event.KeyEvent.wVirtualKeyCode;
  }
  return record;
}

// The console's own input buffer. A handle that is not a console (input
// redirected from a file or a pipe) makes the console calls fail, which the
// callers take as no key press.
class Win32ConsoleInput final : public ConsoleInput {
 public:
  bool Peek(InputRecord* records, uint32_t room, uint32_t* count) override {
    return Take(records, room, count, /*remove=*/false);
  }
  bool Read(InputRecord* records, uint32_t n, uint32_t* count) override {
    return Take(records, n, count, /*remove=*/true);
  }

 private:
  static bool Take(InputRecord* records, uint32_t n, uint32_t* count, bool remove) {
    *count = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
    if (n == 0) return true;
    std::vector<INPUT_RECORD> events(n);
    DWORD got = 0;
    const BOOL ok = remove ? ReadConsoleInputA(input, events.data(), n, &got)
                           : PeekConsoleInputA(input, events.data(), n, &got);
    if (!ok) return false;
    if (got > n) got = n;
    for (DWORD i = 0; i < got; ++i) records[i] = FromConsole(events[i]);
    *count = got;
    return true;
  }
};

}  // namespace

ConsoleInput& Console() {
  static Win32ConsoleInput input;
  return input;
}

}  // namespace velqo::platform::win32
