// The ICMP echo of this machine, against its own loopback address.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "platform/posix/posix_layers.h"

namespace velqo::testing {
namespace {

using platform::PingResult;

TEST(PingTest, LoopbackAnswersOneEchoOf56BytesWithTimeToLive64) {
  // A second raw socket sees the request as it goes out on loopback.
  const int watcher = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (watcher < 0) GTEST_SKIP() << "no raw socket to watch the request with";

  EXPECT_EQ(platform::posix::IcmpPinger().Ping("127.0.0.1", 2000), PingResult::kReply);

  // Only loopback packets count; other tests may ping at the same time.
  const uint32_t loopback = htonl(INADDR_LOOPBACK);
  int requests = 0, replies = 0;
  for (;;) {
    pollfd ready{watcher, POLLIN, 0};
    // The watcher was opened before the ping, so its packets are already queued; a zero timeout
    // drains them and ends the loop when none is left.
    if (poll(&ready, 1, 0) != 1) break;
    uint8_t packet[1500];
    const ssize_t size = recv(watcher, packet, sizeof packet, 0);
    // Less than a 20-byte IPv4 header and the 8 bytes of an ICMP header cannot be an echo.
    if (size < 28) continue;
    // The low four bits count the header in 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and the
    // ICMP type follows there.
    const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    uint32_t source = 0, destination = 0;
    memcpy(&source, packet + 12, 4);
    memcpy(&destination, packet + 16, 4);
    if (source != loopback || destination != loopback) continue;
    const uint8_t type = packet[header];
    if (type == 8) {
      ++requests;
      EXPECT_EQ(packet[8], 64);                                 // time-to-live
      EXPECT_EQ(static_cast<std::size_t>(size) - header, 64u);  // 8 header bytes, 56 of data
    }
    if (type == 0) ++replies;
  }
  close(watcher);
  EXPECT_GE(requests, 1);
  EXPECT_GE(replies, 1);
}

TEST(PingTest, NamesAreResolved) {
  EXPECT_EQ(platform::posix::IcmpPinger().Ping("localhost", 2000), PingResult::kReply);
  EXPECT_EQ(platform::posix::IcmpPinger().Ping("127.1", 2000), PingResult::kReply);  // a dotted form
}

TEST(PingTest, ANameThatDoesNotResolveGetsNoReply) {
  // A bad name counts as a missing answer, not as a failed setup, even when it is empty, has an
  // octet above 255 or ends in a blank.
  for (const char* host : {"pager.no-such-host.invalid", "", "999.0.0.1", "127.0.0.1 "}) {
    EXPECT_EQ(platform::posix::IcmpPinger().Ping(host, 2000), PingResult::kNoReply) << "'" << host << "'";
  }
}

// Whether the group may open ICMP datagram sockets.
bool PingGroupAllows(gid_t gid) {
  std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
  // The starting range is empty, so if the file cannot be opened no group is allowed.
  long low = 1, high = 0;
  range >> low >> high;
  return static_cast<long>(gid) >= low && static_cast<long>(gid) <= high;
}

TEST(PingTest, WithoutIcmpSocketsThePingCannotBeSetUp) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user without raw sockets";
  if (PingGroupAllows(kNobody)) GTEST_SKIP() << "this machine lets every group ping";
  // Privileges given up cannot be taken back, so a child process does it and returns the ping
  // result as its exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The user id goes last because the other two calls need root. _exit skips the cleanup
    // handlers inherited from the parent.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
    _exit(static_cast<int>(platform::posix::IcmpPinger().Ping("127.0.0.1", 500)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PingResult::kSetupFailed));
}

}  // namespace
}  // namespace velqo::testing
