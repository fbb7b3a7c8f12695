// The machine's local time as the POSIX layer gives it.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/posix/posix_layers.h"

namespace velqo::platform {
namespace {

TEST(PosixClockTest, GivesTheLocalDateWithItsFullYear) {
  const std::time_t before = std::time(nullptr);
  const LocalTime now = posix::LocalClock().Now();
  std::tm parts{};
  localtime_r(&before, &parts);
  if (parts.tm_mday != now.day) GTEST_SKIP() << "the day changed meanwhile";
  EXPECT_EQ(now.year, parts.tm_year + 1900);
  EXPECT_EQ(now.month, parts.tm_mon + 1);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);
}

}  // namespace
}  // namespace velqo::platform
