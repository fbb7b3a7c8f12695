// The dial-up and the ping failing at setup while the SNPP and SMTP forms,
// opened through the host's entry point, are to dial up and ping before they
// send: through the plugin's own pppd dialer (a stand-in program in place of
// pppd) and its ICMP ping of the loopback server. Each failure ends the form
// with its documented reports before anything is logged as sent or sent.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/ppp_setup.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

class DialUpFaultTest : public PluginTest {
 protected:
  DialUpFaultTest() {
    WriteFile(peers + "/MyIsp", "\n");
    WriteFile(program, "#!/bin/sh\nexit 0\n");
    chmod(program.c_str(), 0755);
    faults = std::make_unique<FaultyPlatform>(services);
    UsePlatform(faults->services());
    host->AnswerDialog({{{2, "MyIsp"}, {4, "user"}, {6, "secret"}}, {}, 7});
    host->Configure();
  }
  ~DialUpFaultTest() override {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
  }

  // One send with the dial-up and ping boxes checked, as the forms open.
  void Send(const std::string& verb) {
    server = std::make_unique<ScriptServer>();
    server->On("DATA", Reply::Text("354 go on\r\n")).QuietUntil(".");
    server->Otherwise(Reply::Text("250 OK\r\n"));
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    host->ClearAnswers();
    const std::string port = std::to_string(server->port());
    if (verb == "snpp") {
      host->AnswerDialog({{{2, "101"}, {4, server->host()}, {6, port}, {16, "2000"}, {28, "Hi"}}, {}, 38});
    } else {
      host->AnswerDialog({{{2, "101"}, {4, server->host()}, {6, port}, {10, "2000"}, {22, "Hi"},
                           {35, "gate.example"}, {37, "me@example.org"}},
                          {{18, 0}, {19, 1}},
                          32});
    }
    host->OpenFromCommandLine(verb);
  }

  std::string peers = dir.Make("ppp-peers");
  std::string program = dir.File("pppd");
  ScopedPppSetup ppp{peers, program};
  std::unique_ptr<FaultyPlatform> faults;
  std::unique_ptr<ScriptServer> server;
};

TEST_F(DialUpFaultTest, EachFailureAtSetupEndsTheFormWithItsReports) {
  const struct {
    const char* what;
    const char* operation;  // the call that fails, or null
    std::string program, peers;  // replacements of the dialer's setup
    std::vector<int> errors;     // the boxes, in order; none: the message goes out
  } cases[] = {
      {"nothing fails", nullptr, "", "", {}},
      {"the active connections cannot be listed", "count connections", "", "", {}},
      {"the phonebook cannot be listed", "list entries", "", "", {MErrNoEntry, MErrDialUp}},
      {"the dial fails", "dial", "", "", {MErrDialUp}},
      {"no pppd to dial with", nullptr, "/nonexistent/pppd", "", {MErrDialUp}},
      {"no peers folder", nullptr, "", "/nonexistent/peers", {MErrNoEntry, MErrDialUp}},
      {"the ping cannot be set up", "ping", "", "", {MErrPingSetup, MErrNoPing}},
  };
  int faults_tried = 0;
  for (const char* verb : {"snpp", "smtp"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(verb) + ": " + c.what);
      faults->plan.FailAt(c.operation != nullptr ? c.operation : "", c.operation != nullptr ? 1 : 0);
      ScopedPppSetup setup{c.peers.empty() ? peers : c.peers, c.program.empty() ? program : c.program};
      Send(verb);
      ++faults_tried;
      if (c.operation != nullptr) {
        EXPECT_TRUE(faults->plan.fired());
      }
      Lines expected_boxes, expected_log;
      for (int error : c.errors) {
        expected_boxes.push_back(host->Msg(error));
        expected_log.push_back(host->ErrorLogLine(error));
      }
      EXPECT_EQ(host->Warnings(), expected_boxes);
      EXPECT_EQ(host->OpenScreens(), 0);
      if (c.errors.empty()) {
        EXPECT_TRUE(server->WaitForClosed(1));
        EXPECT_NE(server->Received(0).find(std::string(verb) == "snpp" ? "PAGE 101" : "RCPT TO:<101@gate.example>"),
                  std::string::npos);
      } else {
        EXPECT_EQ(server->Connections(), 0);
        EXPECT_EQ(host->LogTexts(), expected_log);  // no summary line: nothing was sent
      }
      // A dial that failed was hung up.
      if (c.operation != nullptr && std::string(c.operation) == "dial") {
        EXPECT_EQ(faults->plan.Count("hang up"), 1);
      }
    }
  }
  std::printf("dial-up and ping faults tried: %d\n", faults_tried);
}

}  // namespace
}  // namespace velqo::testing
