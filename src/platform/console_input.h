// Console input: the pending key events of the user's console.
#pragma once

#include <cstdint>

namespace velqo::platform {

enum : uint16_t { kKeyEvent = 1 };

struct InputRecord {
  uint16_t event_type = 0;   // kKeyEvent for a keyboard event
  bool key_down = false;
  uint16_t virtual_key = 0;  // 27 is Esc
};

class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  // Copies up to `room` pending events, oldest first, into `records` without
  // removing them. False when the console cannot be read.
  virtual bool Peek(InputRecord* records, uint32_t room, uint32_t* count) = 0;
  // Removes the first `n` pending events (copying them into `records`).
  virtual bool Read(InputRecord* records, uint32_t n, uint32_t* count) = 0;
};

}  // namespace velqo::platform
