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
  int64_t EpochSeconds() override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // 100-nanosecond steps since 1601-01-01, 11644473600 seconds before 1970.
    const uint64_t steps = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>(steps / 10000000) - 11644473600LL;
  }
};

}  // namespace

Clock& LocalClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace velqo::platform::win32
