/*
 * Reads the wall clock through the Windows time calls and gives it as local calendar parts or as
 * whole seconds since 1970. EpochSeconds and LocalTimeAt convert in opposite directions through
 * file times, so both rest on the same two constants.
 */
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
    const uint64_t steps = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>(steps / kStepsPerSecond) - kSecondsBefore1970;
  }
  LocalTime LocalTimeAt(int64_t epoch_seconds) override {
    // Epoch second 0 becomes 116444736000000000 steps, which the next line splits into the low and
    // high 32 bits of a file time.
    const uint64_t steps = static_cast<uint64_t>(epoch_seconds + kSecondsBefore1970) * kStepsPerSecond;
    FILETIME utc{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    FILETIME local{};
    SYSTEMTIME parts{};
    // If either conversion fails, the caller gets a default LocalTime.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) return LocalTime{};
    return LocalTime{parts.wDay, parts.wMonth, parts.wHour, parts.wMinute, parts.wSecond, parts.wYear};
  }

 private:
  // A file time counts 100-nanosecond steps from 1601-01-01, 11644473600
  // seconds before 1970.
  static constexpr uint64_t kStepsPerSecond = 10000000;
  static constexpr int64_t kSecondsBefore1970 = 11644473600LL;
};

}  // namespace

Clock& LocalClock() {
  static Win32Clock clock;
  return clock;
}

}  // namespace velqo::platform::win32
