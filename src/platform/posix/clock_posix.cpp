#include <ctime>

#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_mday, parts.tm_mon + 1, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     parts.tm_year + 1900};
  }
  int64_t EpochSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

}  // namespace

Clock& LocalClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace velqo::platform::posix
