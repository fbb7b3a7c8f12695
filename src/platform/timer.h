// Pauses and the beep.
#pragma once

#include <cstdint>

namespace velqo::platform {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Sleep(uint32_t ms) = 0;
  virtual void Beep(uint32_t frequency_hz, uint32_t duration_ms) = 0;
};

}  // namespace velqo::platform
