// The soak run (scripts/soak): a thousand SNPP conversations in a row against
// the scripted loopback paging server, then a thousand SMTP conversations
// against the aiosmtpd mail server. Every message must arrive once, the log
// must hold exactly the lines of every conversation, and the descriptors and
// memory of the process must stay flat; both are printed at the start and at
// the end.
//
// The pauses of the conversations are the fixture's instant ones, while every
// wait for a reply is real: the timeout only bounds a wait, which ends as soon
// as the loopback reply is there.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "log/send_log.h"
#include "smtp/smtp_conversation.h"
#include "snpp/snpp_conversation.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"
#include "support/smtp_sink.h"

namespace velqo::testing {
namespace {

constexpr int kConversations = 1000;
// Conversations before the start figures are taken: the first ones make the
// allocations that a process makes once (buffers, the log's first write).
constexpr int kWarmUp = 20;
constexpr int kTimeoutMs = 5000;
// The growth of the resident memory over the run that still counts as flat.
constexpr long kFlatMemoryKb = 1024;

struct Figures {
  int descriptors = 0;
  long rss_kb = 0, hwm_kb = 0;
};

Figures Measure() {
  Figures figures;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) figures.descriptors += entry->d_name[0] != '.';
    closedir(fds);
    --figures.descriptors;  // the one opendir holds
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) figures.rss_kb = std::stol(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) figures.hwm_kb = std::stol(line.substr(6));
  }
  return figures;
}

void Print(const char* route, const char* when, const Figures& f) {
  std::printf("%s %-5s descriptors %3d  VmRSS %7ld kB  VmHWM %7ld kB\n", route, when, f.descriptors, f.rss_kb,
              f.hwm_kb);
  std::fflush(stdout);
}

class SoakTest : public PluginTest {
 protected:
  SoakTest() { host->OpenFromMenu(); }

  // Runs `one(i)` for every conversation, taking the figures after the
  // warm-up and at the end, and checks that they stayed flat.
  template <typename Conversation>
  void Soak(const char* route, Conversation one) {
    const auto started = std::chrono::steady_clock::now();
    Figures start;
    for (int i = 0; i < kConversations; ++i) {
      if (i == kWarmUp) {
        start = Measure();
        Print(route, "start", start);
      }
      one(i);
      // What the host and the pauses recorded is the test's, not the plugin's.
      ASSERT_TRUE(host->Warnings().empty()) << "conversation " << i << ": " << host->Warnings()[0];
      host->ClearCalls();
      timer.sleeps.clear();
    }
    const Figures end = Measure();
    Print(route, "end", end);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s %d conversations in %.1f s\n", route, kConversations, seconds);
    EXPECT_EQ(end.descriptors, start.descriptors);
    EXPECT_LE(end.rss_kb - start.rss_kb, kFlatMemoryKb);
  }

  // The log, checked line for line against `expected`.
  void ExpectLog(const std::vector<std::string>& expected) const {
    const std::vector<std::string> lines = host->LogTexts();
    ASSERT_EQ(lines.size(), expected.size());
    int wrong = 0;
    for (std::size_t i = 0; i < lines.size() && wrong < 5; ++i) {
      if (lines[i] != expected[i]) {
        ADD_FAILURE() << "log line " << i << ": " << lines[i] << "\n  expected: " << expected[i];
        ++wrong;
      }
    }
  }
};

std::string PagerId(int i) { return std::to_string(1000 + i); }
std::string Text(int i) { return "soak " + std::to_string(i); }

TEST_F(SoakTest, AThousandSnppConversations) {
  ScriptServer server;
  server.Greet(Reply::Text("220 SNPP ready\r\n"));
  server.On("QUIT", Reply::Final("221 Goodbye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
  Soak("SNPP", [&](int i) {
    SnppValues values;
    values.pager_ids = PagerId(i);
    values.host = server.host();
    values.port = server.port();
    values.timeout = kTimeoutMs;
    values.text = Text(i);
    SendResults results("snpp", false);
    SnppConversation(values, "", results);
  });
  ASSERT_TRUE(server.WaitForClosed(kConversations));
  ASSERT_EQ(server.Connections(), kConversations);
  std::vector<std::string> expected;
  for (int i = 0; i < kConversations; ++i) {
    // Every message arrived once, in its own connection, whole.
    EXPECT_EQ(server.Received(i), "PAGE " + PagerId(i) + "\r\nMESS  " + Text(i) + " \r\nSEND\r\nQUIT\r\n");
    for (const std::string& line :
         {std::string(kLogOpening) + "Connecting to SNPP Server. Server response: 220 SNPP ready\r",
          kLogInner + ("PAGE " + PagerId(i)) + ". Server response: 250 OK\r",
          kLogInner + ("MESS  " + Text(i) + " ") + ". Server response: 250 OK\r",
          std::string(kLogInner) + "SEND. Server response: 250 OK\r",
          std::string(" QUIT. Server response: 221 Goodbye\r"),
          kLogClosing + ("Result for " + PagerId(i)) + ": accepted"}) {
      expected.push_back(line);
    }
  }
  ExpectLog(expected);
}

TEST_F(SoakTest, AThousandSmtpConversations) {
  SmtpSink sink;
  ASSERT_NE(sink.port(), 0);
  Soak("SMTP", [&](int i) {
    SmtpMessage message;
    message.pager_id = PagerId(i);
    message.host = "127.0.0.1";
    message.port = sink.port();
    message.timeout = kTimeoutMs;
    message.text = Text(i);
    message.mode = 2;
    message.gateway = "gate.example";
    message.sender = "me@example.org";
    SendResults results("smtp", false);
    SmtpConversation(message, "", results);
  });
  // Every message arrived once, to its own pager.
  const std::vector<StoredMail> mails = sink.Messages();
  ASSERT_EQ(mails.size(), static_cast<std::size_t>(kConversations));
  std::map<std::string, int> arrived;
  for (const StoredMail& mail : mails) {
    ASSERT_EQ(mail.recipients.size(), 1u);
    ++arrived[mail.recipients[0] + " " + mail.Body()];
  }
  const std::string name = platform::Current().network->LocalHostName();
  const std::string helo = "HELO " + (name.find('.') != std::string::npos ? name : std::string("[127.0.0.1]"));
  std::vector<std::string> expected;
  for (int i = 0; i < kConversations; ++i) {
    EXPECT_EQ((arrived[PagerId(i) + "@gate.example " + Text(i) + "\r\n"]), 1) << i;
    for (const std::string& line :
         {std::string(kLogOpening) + "Connecting to SMTP Server. Server response: 220 sink.test smtp sink\r",
          kLogInner + helo + ". Server response: 250 sink.test\r",
          std::string(kLogInner) + "MAIL FROM:<me@example.org>. Server response: 250 OK\r",
          kLogInner + ("RCPT TO:<" + PagerId(i) + "@gate.example>") + ". Server response: 250 OK\r",
          std::string(kLogInner) + "DATA. Server response: 354 End data with <CR><LF>.<CR><LF>\r",
          kLogInner + Text(i) + ". Server response: 250 Message accepted for delivery\r",
          std::string(kLogClosing) + "Disconnecting from SMTP server",
          kLogClosing + ("Result for " + PagerId(i)) + ": accepted"}) {
      expected.push_back(line);
    }
  }
  ExpectLog(expected);
}

}  // namespace
}  // namespace velqo::testing
