// Data protection, remote access and ping as the Windows services give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(Win32Protection, TurnsBackOnlyWhatItProtected) {
  const std::vector<uint8_t> password = Bytes("s3cret pa\xA0ss");
  const auto sealed = Protection().Protect(password);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_FALSE(Contains(*sealed, password));
  EXPECT_EQ(Protection().Unprotect(*sealed), password);

  // The end of the bytes holds the sealed text and its check.
  std::vector<uint8_t> damaged = *sealed;
  damaged.back() ^= 0x5A;
  EXPECT_FALSE(Protection().Unprotect(damaged).has_value());
  EXPECT_FALSE(Protection().Unprotect(password).has_value());
  EXPECT_FALSE(Protection().Unprotect({}).has_value());
}

TEST(Win32Protection, AnEmptyPasswordRoundTrips) {
  const auto sealed = Protection().Protect({});
  ASSERT_TRUE(sealed.has_value());
  EXPECT_FALSE(sealed->empty());
  const auto back = Protection().Unprotect(*sealed);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

// A machine without dial-up networking (wine's remote access has no
// phonebook): nothing is listed or connected, and a dial fails cleanly.
TEST(Win32RemoteAccess, WithoutAPhonebookNothingIsDialled) {
  std::vector<std::string> names{"left over"};
  const bool listed = Dialer().ListEntries(&names);
  if (listed) {
    EXPECT_TRUE(names.empty());
  }
  int count = -1;
  Dialer().CountConnections(&count);
  EXPECT_EQ(count, 0);

  DialHandle handle = 12345;
  const uint32_t rc = Dialer().Dial({"MyIsp", "user", "password"}, &handle);
  EXPECT_NE(rc, 0u);
  Dialer().HangUp(handle);
  Dialer().HangUp(0);
}

TEST(Win32RemoteAccess, LongTextsAreCutToTheirFields) {
  const std::string long_text(600, 'x');
  DialHandle handle = 0;
  EXPECT_NE(Dialer().Dial({"MyIsp", long_text, long_text}, &handle), 0u);
  Dialer().HangUp(handle);
}

TEST(Win32Ping, LoopbackAnswers) { EXPECT_EQ(IcmpPinger().Ping("127.0.0.1", 2000), PingResult::kReply); }

TEST(Win32Ping, ANameThatDoesNotResolveGetsNoReply) {
  EXPECT_EQ(IcmpPinger().Ping("no-such-host.invalid", 2000), PingResult::kNoReply);
  EXPECT_EQ(IcmpPinger().Ping("", 2000), PingResult::kNoReply);
}

}  // namespace
}  // namespace velqo::platform::win32
