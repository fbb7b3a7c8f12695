#include <windows.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

class Win32Timer final : public Timer {
 public:
  // INFINITE (0xFFFFFFFF) would never return; the longest pause is one step shorter.
  void Sleep(uint32_t ms) override { ::Sleep(ms == INFINITE ? INFINITE - 1 : ms); }
  void Beep(uint32_t frequency_hz, uint32_t duration_ms) override { ::Beep(frequency_hz, duration_ms); }
  // GetTickCount wraps after 49.7 days, as Ticks may; GetTickCount64 is not on Windows XP.
  uint32_t Ticks() override { return ::GetTickCount(); }
};

}  // namespace

Timer& Pauses() {
  static Win32Timer timer;
  return timer;
}

}  // namespace velqo::platform::win32
