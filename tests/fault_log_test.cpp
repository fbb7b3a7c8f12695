// "send.log" whose folder cannot be named, or that cannot be opened, written
// or closed, at each of its lines during a send opened through the host's
// entry point: the line is lost, the send goes on to its end, and the boxes
// are the ones of a send whose log works.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "support/fake_dialup.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

class LogFaultTest : public PluginTest {
 protected:
  LogFaultTest() {
    dialer.connections = 1;
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
    faults = std::make_unique<FaultyPlatform>(services);
    UsePlatform(faults->services());
  }

  struct Outcome {
    Lines log;
    std::vector<std::vector<std::string>> boxes;
    std::vector<std::string> received;  // by the server, per connection
  };

  // Two SNPP pages through the entry point; with `refused` the first goes to
  // a port where nothing listens, so that its error line is logged too.
  Outcome Send(bool refused) {
    ScriptServer server;
    server.On("QUIT", Reply::Final("221 bye\r\n"));
    server.Otherwise(Reply::Text("250 OK\r\n"));
    std::remove(host->LogPath().c_str());
    host->ClearCalls();
    host->ClearAnswers();
    const std::string ids = "101";
    for (int port : {refused ? UnusedPort() : server.port(), server.port()}) {
      host->AnswerDialog({{{2, ids}, {4, server.host()}, {6, std::to_string(port)}, {16, "2000"}, {28, "Hi"}},
                          {},
                          38});
      host->OpenFromCommandLine("snpp");
    }
    Outcome outcome;
    EXPECT_TRUE(server.WaitForClosed(server.Connections()));
    for (int i = 0; i < server.Connections(); ++i) outcome.received.push_back(server.Received(i));
    outcome.log = host->LogTexts();
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // The refused port is a new one each time: the line that names it
      // goes, the rest of the box is compared.
      Lines texts = box->texts;
      std::erase_if(texts, [&](const std::string& line) { return line.starts_with(host->Msg(MDetailServer)); });
      outcome.boxes.push_back(texts);
    }
    EXPECT_EQ(host->OpenScreens(), 0);
    EXPECT_EQ(faults->LiveClients(), 0);
    return outcome;
  }

  FakeRemoteAccess dialer;
  FakePinger pinger;
  std::unique_ptr<FaultyPlatform> faults;
};

TEST_F(LogFaultTest, ALineThatCannotBeWrittenIsLostAndTheSendGoesOn) {
  int faults_tried = 0;
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "first page refused" : "both pages sent");
    faults->plan.Clear();
    const Outcome clean = Send(refused);
    ASSERT_EQ(clean.received.size(), refused ? 1u : 2u);
    if (refused) {
      ASSERT_EQ(clean.log[1], host->ErrorLogLine(MErrConnect));
    }
    const int lines = static_cast<int>(clean.log.size());
    ASSERT_EQ(faults->plan.Count("log folder"), lines);
    ASSERT_EQ(faults->plan.Count("open log"), lines);

    for (const char* operation : {"log folder", "open log", "write log", "close log"}) {
      for (int n = 1; n <= lines; ++n) {
        SCOPED_TRACE(std::string(operation) + " at line " + std::to_string(n));
        faults->plan.FailAt(operation, n);
        const Outcome faulty = Send(refused);
        ++faults_tried;
        EXPECT_TRUE(faults->plan.fired());
        Lines expected = clean.log;
        // A close that fails comes after the line was written whole.
        if (std::string(operation) != "close log") expected.erase(expected.begin() + (n - 1));
        EXPECT_EQ(faulty.log, expected);
        EXPECT_EQ(faulty.boxes, clean.boxes);
        EXPECT_EQ(faulty.received, clean.received);
      }
    }
  }
  std::printf("log faults tried: %d\n", faults_tried);
}

}  // namespace
}  // namespace velqo::testing
