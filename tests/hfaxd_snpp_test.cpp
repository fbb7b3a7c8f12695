// What the real hfaxd answers, spoken to over a plain loopback socket: the
// facts that the SNPP route and its tests against this server rely on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/hfaxd_peer.h"

namespace velqo::testing {
namespace {

constexpr int kReplyLimitMs = 5000;  // a refused password is answered after about two seconds

// One SNPP connection: lines out, replies (one line each) in.
class SnppSocket {
 public:
  // A socket or connect that fails leaves fd_ at -1, which connected() reports and which Reply,
  // Say and the destructor check before they use the descriptor.
  explicit SnppSocket(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~SnppSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // The destructor closes fd_, so a copy would close the same descriptor twice.
  SnppSocket(const SnppSocket&) = delete;
  SnppSocket& operator=(const SnppSocket&) = delete;

  bool connected() const { return fd_ >= 0; }

  // What came until a line end, the connection's end or `limit_ms`; empty
  // when nothing came in that time.
  std::string Reply(int limit_ms = kReplyLimitMs) {
    std::string reply;
    // The deadline is set once for the whole reply, so a reply that trickles in piece by piece
    // cannot stretch the wait past limit_ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The CR LF must stand at the very end of what has come: after "221 Goodbye.\r" the loop reads
    // on for the "\n". Two lines that arrive in one read are returned together.
    while (fd_ >= 0 && (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      pollfd ready{fd_, POLLIN, 0};
      // The check of `left` comes first because poll takes a negative timeout as no limit. On a
      // timeout the part that has come so far is returned.
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
      char buffer[512];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
    return reply;
  }

  std::string Say(const std::string& line, int limit_ms = kReplyLimitMs) {
    const std::string bytes = line + "\r\n";
    // Without MSG_NOSIGNAL, a send to a connection the server has closed would raise SIGPIPE and
    // end the test program. A short send counts as not sent, and its text differs from the empty
    // reply that stands for silence.
    if (fd_ < 0 || send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      return "(not sent)";
    }
    return Reply(limit_ms);
  }

 private:
  int fd_;
};

// A line sent and the whole reply it must get (a regular expression, CR LF
// included).
struct Exchange {
  std::string line;
  std::string reply;
};

// Each call opens its own connection, so no login carries over from one case to the next. The
// greeting is read before the first line goes out; left unread, it would be taken for the answer
// to that line.
void Converse(int port, const std::vector<Exchange>& exchanges) {
  SnppSocket snpp(port);
  ASSERT_TRUE(snpp.connected());
  EXPECT_TRUE(std::regex_match(snpp.Reply(), std::regex("220 .*SNPP server.* ready\\.\r\n")));
  for (const Exchange& exchange : exchanges) {
    const std::string reply = snpp.Say(exchange.line);
    EXPECT_TRUE(std::regex_match(reply, std::regex(exchange.reply)))
        << exchange.line << " was answered: " << reply;
  }
}

const char* const kAccepted = "250 Pager ID accepted; provider: 5550100 pin: %s jobid: [0-9]+\\.\r\n";

// The pin goes into the pattern unescaped, so it must hold no characters special to a regular
// expression. For "pw" the two characters "%s" become "pw", and the job id still matches any
// digits.
std::string Accepted(const std::string& pin) {
  std::string pattern = kAccepted;
  return pattern.replace(pattern.find("%s"), 2, pin);
}

TEST(HfaxdSnppTest, AnswersLoginPagesAndMessagesAndRefusesSendWithoutItsScheduler) {
  HfaxdPeer peer({false, {{"alice", "s3cret"}}});
  if (!peer.skip_reason().empty()) GTEST_SKIP() << peer.skip_reason();
  ASSERT_GT(peer.port(), 0);
  const std::string not_logged_in = "530 Please login with LOGIN\\.\r\n";
  const struct {
    const char* what;
    std::vector<Exchange> exchanges;
  } cases[] = {
      {"nothing before a login",
       {{"PAGE 1001", not_logged_in}, {"MESS Disk full", not_logged_in}, {"SEND", not_logged_in},
        {"QUIT", "221 Goodbye\\.\r\n"}}},
      {"a login, then the page; SEND needs the scheduler",
       {{"LOGI root", "250 User root logged in\\.\r\n"},
        {"PAGE 1001", Accepted("1001")},
        {"MESS Disk full", "250 Message text OK\\.\r\n"},
        {"SEND", "550 Cannot register trigger to wait for job completion: Unable to open scheduler FIFO: "
                 "No such file or directory\\.\r\n"}}},
      {"the word after the id is the PIN paged",
       {{"LOGI root", "250 .*\r\n"}, {"PAGE 1002 pw", Accepted("pw")}, {"PAGE 1003", Accepted("1003")}}},
      {"ids outside the pager map",
       {{"LOGI root", "250 .*\r\n"}, {"PAGE 2000", "550 Unknown or illegal pager ID 2000\\.\r\n"}}},
      {"a user with a password",
       {{"LOGI alice", "550 Login incorrect\\.\r\n"}, {"LOGI alice wrong", "550 Login incorrect\\.\r\n"},
        {"PAGE 1001", not_logged_in}, {"LOGI alice s3cret", "250 User alice logged in\\.\r\n"},
        {"PAGE 1001", Accepted("1001")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Converse(peer.port(), c.exchanges);
  }
  // The jobs of the accepted pages go with their connections.
  bool gone = false;
  // Looks up to 100 times, 50 ms apart, and stops at the first empty queue. Converse has closed
  // its sockets by now, but the server removes the jobs in its own time.
  for (int waited = 0; waited < kReplyLimitMs && !(gone = peer.QueuedPages().empty()); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
}

TEST(HfaxdSnppTest, WithItsSchedulerSendQueuesTheJobAndIsNotAnswered) {
  HfaxdPeer peer({true, {}});
  if (!peer.skip_reason().empty()) GTEST_SKIP() << peer.skip_reason();
  ASSERT_GT(peer.port(), 0);
  SnppSocket snpp(peer.port());
  ASSERT_TRUE(snpp.connected());
  // The greeting is dropped here so that the next reply read belongs to LOGI.
  snpp.Reply();
  EXPECT_EQ(snpp.Say("LOGI root"), "250 User root logged in.\r\n");
  // The job id differs from run to run, so this reply is matched as a pattern, while the fixed
  // replies are compared as plain text.
  EXPECT_TRUE(std::regex_match(snpp.Say("PAGE 1001"), std::regex(Accepted("1001"))));
  EXPECT_TRUE(std::regex_match(snpp.Say("PAGE 1002 pw"), std::regex(Accepted("pw"))));
  EXPECT_EQ(snpp.Say("MESS Disk full on db1"), "250 Message text OK.\r\n");
  // The answer comes when the job ends, and with no modem it never does.
  EXPECT_EQ(snpp.Say("SEND", 3000), "");
  const std::vector<QueuedPage> pages = peer.QueuedPages();
  // The loop below picks the expected pin by index, so the count must hold first.
  ASSERT_EQ(pages.size(), 2u);  // one job for each pager
  for (std::size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(pages[n].job);
    EXPECT_TRUE(pages[n].Scheduled()) << "state " << pages[n].state;
    EXPECT_EQ(pages[n].provider, HfaxdPeer::kProvider);
    // The pages are expected in the order they were asked for; the second has the pin "pw", the
    // word after the id, and not "1002".
    EXPECT_EQ(pages[n].pins, std::vector<std::string>{n == 0 ? "1001" : "pw"});
    EXPECT_EQ(pages[n].text, "Disk full on db1");
  }
}

}  // namespace
}  // namespace velqo::testing
