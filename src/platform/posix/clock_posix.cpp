/*
 * Tells the system time in whole seconds and splits such a count into local date and time, through
 * one object shared by the callers.
 */
#include <ctime>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override { return LocalTimeAt(EpochSeconds()); }
  int64_t EpochSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
  LocalTime LocalTimeAt(int64_t epoch_seconds) override {
    const std::time_t at = static_cast<std::time_t>(epoch_seconds);
    std::tm parts{};
    localtime_r(&at, &parts);
    // tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 125 become 1 and 2025.
    return LocalTime{parts.tm_mday, parts.tm_mon + 1, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     parts.tm_year + 1900};
  }
};

}  // namespace

Clock& LocalClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace velqo::platform::posix
