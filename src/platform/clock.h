// The machine's local time.
#pragma once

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
};

}  // namespace velqo::platform
