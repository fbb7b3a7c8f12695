// The line client failing at each of its operations, at each of their calls,
// during SNPP and SMTP sends opened through the host's entry point against a
// loopback server: every fault ends its conversation with the documented
// report, the next conversation still goes out whole, and nothing is left
// behind (no saved screen, no client, no open connection). Any platform call
// that throws instead is never let through to the host and leaves nothing
// behind either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "support/fake_dialup.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

struct Route {
  const char* verb;
  // The line that only a conversation that went to its end writes.
  std::string completed;
};

const Route kSnpp{"snpp", " QUIT. Server response: "};
const Route kSmtp{"smtp", "\xC3\xC4\xC4\xC4 Hello. Server response: 250"};  // the data taken

class NetworkFaultTest : public PluginTest {
 protected:
  NetworkFaultTest() {
    dialer.connections = 1;  // a dial-up connection is up
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
    faults = std::make_unique<FaultyPlatform>(services);
    UsePlatform(faults->services());
  }

  // One send of two conversations through the entry point: two repeats of
  // one SNPP page, or one mail to each of two pagers.
  void Send(const Route& route) {
    server = std::make_unique<ScriptServer>();
    server->Greet(Reply::Text("220 ready\r\n"));
    server->On("QUIT", Reply::Final("221 bye\r\n"));
    server->On("DATA", Reply::Text("354 go on\r\n")).QuietUntil(".");
    server->Otherwise(Reply::Text("250 OK\r\n"));
    std::remove(host->LogPath().c_str());
    ForgetLastUsed();
    host->ClearCalls();
    host->ClearAnswers();  // a fault before the dialog leaves its answer unused
    DialogAnswer answer;
    const std::string port = std::to_string(server->port());
    if (std::string(route.verb) == "snpp") {
      answer.texts = {{2, "101"}, {4, server->host()}, {6, port}, {10, "2"}, {16, "2000"}, {28, "Hello"}};
      answer.press = 38;
    } else {
      answer.texts = {{2, "101,102"}, {4, server->host()},      {6, port},
                      {10, "2000"},   {22, "Hello"},            {35, "gate.example"},
                      {37, "me@example.org"}};
      answer.selected = {{18, 0}, {19, 1}};
      answer.press = 32;
    }
    host->AnswerDialog(answer);
    host->OpenFromCommandLine(route.verb);
  }

  int Completed(const Route& route) const {
    const std::vector<std::string> lines = host->LogTexts();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(route.completed, 0) == 0;
    }));
  }

  // A send without faults, which records every platform call it makes.
  FaultPlan CleanRun(const Route& route) {
    faults->plan.Clear();
    Send(route);
    EXPECT_EQ(Completed(route), 2);
    EXPECT_TRUE(host->Warnings().empty());
    ExpectNothingLeft();
    return faults->plan;
  }

  // Nothing of the send is left: screens restored, clients released, and
  // every connection closed on the server's side.
  void ExpectNothingLeft() const {
    EXPECT_EQ(host->OpenScreens(), 0);
    EXPECT_EQ(faults->LiveClients(), 0);
    EXPECT_TRUE(server->WaitForClosed(server->Connections()));
  }

  FakeRemoteAccess dialer;
  FakePinger pinger;
  std::unique_ptr<FaultyPlatform> faults;
  std::unique_ptr<ScriptServer> server;
};

TEST_F(NetworkFaultTest, EveryFailingLineClientCallEndsItsConversationWithTheDocumentedReport) {
  const struct {
    const char* operation;
    int error;   // the box
    int logged;  // the text of its log line
  } operations[] = {
      {"connect", MErrConnect, MErrConnect},   {"connected", MErrNoReply, MTimeoutLabel},
      {"send", MErrNoReply, MTimeoutLabel},    {"read", MErrNoReply, MTimeoutLabel},
  };
  int faults_tried = 0;
  for (const Route& route : {kSnpp, kSmtp}) {
    SCOPED_TRACE(route.verb);
    const FaultPlan clean = CleanRun(route);

    for (const auto& op : operations) {
      ASSERT_GE(clean.Count(op.operation), 2) << op.operation;  // at least once in each conversation
      for (int n = 1; n <= clean.Count(op.operation); ++n) {
        SCOPED_TRACE(std::string(op.operation) + " #" + std::to_string(n));
        faults->plan.FailAt(op.operation, n);
        Send(route);
        ++faults_tried;
        EXPECT_TRUE(faults->plan.fired());
        if (route.verb == kSmtp.verb && host->Warnings().empty()) {
          // The fault hit SMTP's closing QUIT, whose reply, or none, changes nothing.
          EXPECT_EQ(Completed(route), 2);
          ExpectNothingLeft();
          continue;
        }
        EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(op.error)});
        const std::vector<std::string> lines = host->LogTexts();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), host->ErrorLogLine(op.logged)), 1);
        EXPECT_EQ(Completed(route), 1);  // the other conversation went out whole
        ExpectNothingLeft();
      }
    }
  }
  std::printf("line client faults tried: %d\n", faults_tried);
}

TEST_F(NetworkFaultTest, AnyPlatformCallThatThrowsNeverReachesTheHostNorLeavesAnythingBehind) {
  int faults_tried = 0;
  for (const Route& route : {kSnpp, kSmtp}) {
    SCOPED_TRACE(route.verb);
    const std::vector<std::string> calls = CleanRun(route).calls();
    const std::set<std::string> kinds(calls.begin(), calls.end());
    for (const char* kind : {"connect", "read", "send", "peek", "open log", "sleep", "create key"}) {
      EXPECT_EQ(kinds.count(kind), 1u) << kind;
    }
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
      faults->plan.ThrowAtCall(static_cast<int>(n));
      Send(route);  // an exception that came through would end the test here
      ++faults_tried;
      EXPECT_TRUE(faults->plan.fired());
      ExpectNothingLeft();
    }
  }
  std::printf("throwing platform calls tried: %d\n", faults_tried);
}

}  // namespace
}  // namespace velqo::testing
