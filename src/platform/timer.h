// Pauses, the beep and a steady count of milliseconds.
#pragma once

#include <cstdint>

namespace velqo::platform {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Sleep(uint32_t ms) = 0;
  virtual void Beep(uint32_t frequency_hz, uint32_t duration_ms) = 0;
  // Milliseconds from some fixed moment, counting steadily up whatever is
  // done to the wall clock. The count wraps after 2^32 ms (about 49 days), so
  // only the difference of two readings means anything.
  virtual uint32_t Ticks() = 0;
};

}  // namespace velqo::platform
