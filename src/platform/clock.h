// The machine's local time, and the time of day the world over.
#pragma once

#include <cstdint>

namespace velqo::platform {

struct LocalTime {
  int day = 1;     // 1..31
  int month = 1;   // 1..12
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int year = 2000;  // four digits
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Seconds since 1970-01-01 00:00 UTC: what outlasts a change of time zone
  // or summer time, for when a page is due again.
  virtual int64_t EpochSeconds() = 0;
  // The local time at a moment given as EpochSeconds gives it.
  virtual LocalTime LocalTimeAt(int64_t epoch_seconds) = 0;
};

}  // namespace velqo::platform
