#include <windows.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

class Win32Clock final : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wDay, now.wMonth, now.wHour, now.wMinute, now.wSecond, now.wYear};
  }
};

}  // namespace

Clock& LocalClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace velqo::platform::win32
