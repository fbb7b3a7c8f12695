// The opening, the command steps, the body burst and the exits of a server
// conversation: the bounds and failures with a scripted client, the rest
// against a real loopback server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/conversation.h"
#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "settings/settings.h"
#include "log/send_log.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

const std::string kGreetingLog = std::string(kLogOpening) + "Connecting. Server response: ";

class ConversationTest : public PluginTest {
 protected:
  ConversationTest() { host->OpenFromMenu(); }
  ~ConversationTest() override { EndConversation(); }

  bool Open(const std::string& address, int port, int timeout) {
    return static_cast<bool>(OpenConversation(address, port, timeout, "Connecting shown", kGreetingLog));
  }
  bool OpenFake(int timeout) { return Open("pager.example", 444, timeout); }
  bool OpenReal(int timeout) { return Open(server.host(), server.port(), timeout); }

  void UseFake() { UsePlatform({.network = &network}); }

  std::vector<std::string> BoxTexts(std::size_t index) const {
    auto boxes = host->CallsOf(HostCall::kMessage);
    return index < boxes.size() ? boxes[index]->texts : std::vector<std::string>{};
  }
  std::vector<std::string> StatusBox(const std::string& shown, const std::string& reply) const {
    return {host->Msg(MStatusTitle), shown, host->Msg(MServerReplyLine), reply, kDividerLine,
            host->Msg(MStatusBottom)};
  }

  FakeNetwork network;
  ScriptServer server;
};

TEST_F(ConversationTest, TheGreetingReadIsBoundedAndANegativeTimeoutIsZero) {
  UseFake();
  const struct {
    int timeout, pause, greeting_limit;
  } cases[] = {{100, 100, kGreetingWaitMs}, {0, 0, kGreetingWaitMs}, {-20, 0, kGreetingWaitMs},
               {45000, 45000, 45000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    network.script = {};
    timer.sleeps.clear();
    EXPECT_FALSE(OpenFake(c.timeout));  // no greeting within the bound
    EXPECT_EQ(network.script.read_limits, std::vector<int>{c.greeting_limit});
    EXPECT_EQ(timer.sleeps, std::vector<uint32_t>{static_cast<uint32_t>(c.pause)});
    EXPECT_EQ(network.script.disconnects, 1);
    EXPECT_EQ(network.script.Alive(), 0);
  }
  EXPECT_EQ(host->Warnings(), std::vector<std::string>(4, host->Msg(MErrNoReply)));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>(4, host->ErrorLogLine(MTimeoutLabel)));
}

TEST_F(ConversationTest, AFailedConnectReleasesWithoutDisconnectingAndReports31) {
  UseFake();
  network.script.connect_fails = true;
  EXPECT_FALSE(OpenFake(100));
  EXPECT_EQ(network.script.host, "pager.example");
  EXPECT_EQ(network.script.port, 444);
  EXPECT_EQ(network.script.disconnects, 0);
  EXPECT_EQ(network.script.Alive(), 0);
  EXPECT_TRUE(timer.sleeps.empty());
  EXPECT_EQ(BoxTexts(0), std::vector<std::string>{host->Msg(MStatusTitle)});
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrConnect)});
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(MErrConnect)});
  EXPECT_FALSE(ConversationStep("PAGE 1", 100));  // nothing left to talk to
  EXPECT_TRUE(network.script.sent.empty());
}

TEST_F(ConversationTest, NoConnectionAfterThePauseIsTheNoReplyExit) {
  UseFake();
  network.script.connected_after_connect = false;
  network.script.reads = {{true, "220 hello\r\n"}};
  EXPECT_FALSE(OpenFake(100));
  EXPECT_TRUE(network.script.read_limits.empty());
  EXPECT_EQ(network.script.disconnects, 1);
  EXPECT_EQ(network.script.Alive(), 0);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoReply)});
}

TEST_F(ConversationTest, ABrokenStepStopsTheConversationWithoutTakingAnEmptyReply) {
  UseFake();
  const struct {
    const char* name;
    int send_fails_at;
    bool waits_fail;
    std::deque<FakeLineScript::Read> reads;  // after the greeting
  } cases[] = {
      {"the send fails", 1, false, {{true, "250 OK\r\n"}}},
      {"no reply in time", 0, true, {}},
      {"the peer closed while waiting", 0, false, {{false, ""}}},
      {"a read that brings nothing", 0, false, {{true, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    network.script = {};
    network.script.reads = c.reads;
    network.script.reads.push_front({true, "220 hello\r\n"});
    ASSERT_TRUE(OpenFake(50));
    network.script.send_fails_at = c.send_fails_at;
    network.script.waits_fail = c.waits_fail;
    host->ClearCalls();
    EXPECT_FALSE(ConversationStep("PAGE 1", 50));
    EXPECT_FALSE(ConversationStep("SEND", 50));
    EXPECT_EQ(network.script.sent, std::vector<std::string>{"PAGE 1"});
    EXPECT_EQ(network.script.disconnects, 1);
    EXPECT_EQ(network.script.Alive(), 0);
    ASSERT_EQ(host->CallsOf(HostCall::kMessage).size(), 1u);  // the error box alone, no status box
    EXPECT_EQ(BoxTexts(0)[1], host->Msg(MErrNoReply));
    EXPECT_EQ(host->LogTexts().back(), host->ErrorLogLine(MTimeoutLabel));
  }
}

TEST_F(ConversationTest, TheTimingOfASendFollowsTheKindOfRunAndTheWaitGiven) {
  UseFake();
  const struct {
    const char* name;
    RunKind kind;
    int timeout, wait_seconds;
    const char* stored;  // reply_wait under the settings key; null: none
    int greeting_limit, reply_wait;
    std::vector<uint32_t> pauses;  // after the connect, the greeting and the step
  } cases[] = {
      {"a form: the Timeout is every wait", RunKind::kInteractive, 1500, 0, "9", kGreetingWaitMs, 1500,
       {1500, 1500, 1500}},
      {"an answers file, likewise", RunKind::kAnswers, 700, 0, nullptr, kGreetingWaitMs, 700, {700, 700, 700}},
      {"a wait given where boxes are drawn", RunKind::kInteractive, 1500, 5, nullptr, 5000, 5000,
       {1500, 1500, 1500}},
      {"unattended: the default wait, no pause", RunKind::kUnattended, 1000, 0, nullptr, 60000, 60000, {}},
      {"unattended: Timeout 0 fails nothing", RunKind::kUnattended, 0, 0, nullptr, 60000, 60000, {}},
      {"unattended: the stored wait", RunKind::kUnattended, 0, 0, "7", 7000, 7000, {}},
      {"unattended: a stored wait out of range", RunKind::kUnattended, 0, 0, "0", 60000, 60000, {}},
      {"unattended: the wait given beats the stored one", RunKind::kUnattended, 1000, 3, "7", 3000, 3000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetRunKind(c.kind);
    if (c.stored != nullptr) {
      ASSERT_TRUE(SaveSetting(kReplyWaitValue, c.stored));
    }
    network.script = {};
    network.script.reads = {{true, "220 hello\r\n"}, {true, "250 OK\r\n"}};
    timer.sleeps.clear();
    const ConversationTiming timing = SendTiming(c.timeout, c.wait_seconds);
    ASSERT_TRUE(OpenConversation("pager.example", 444, timing, "shown", kGreetingLog));
    EXPECT_TRUE(ConversationStep("PAGE 1", timing));
    EndConversation();
    EXPECT_EQ(network.script.read_limits, (std::vector<int>{c.greeting_limit, c.reply_wait}));
    EXPECT_EQ(network.script.waits, std::vector<int>{c.reply_wait});
    EXPECT_EQ(timer.sleeps, c.pauses);
    SaveSetting(kReplyWaitValue, "");
  }
}

TEST_F(ConversationTest, ANegativeStepTimeoutWaitsAndPausesZero) {
  UseFake();
  network.script.reads = {{true, "220 hello\r\n"}, {true, "250 OK\r\n"}};
  ASSERT_TRUE(OpenFake(-5));
  EXPECT_TRUE(ConversationStep("PAGE 1", -5));
  EXPECT_EQ(network.script.waits, std::vector<int>{0});
  EXPECT_EQ(network.script.read_limits.back(), 0);
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(ConversationTest, OpeningAndStepsShowAndLogEachReply) {
  server.Greet(Reply::Text("220 SNPP ready\r\n"));
  server.On("PAGE", Reply::Text("250-Pager ID accepted\r\n250 more\r\n"));
  server.On("SEND", Reply::Text("554 failed\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  EXPECT_TRUE(ConversationStep("PAGE 101 secret", "PAGE 101", kLogInner, 2000));
  EXPECT_TRUE(ConversationStep("SEND", 2000));  // an error reply does not stop anything
  EndConversation();
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "PAGE 101 secret\r\nSEND\r\n");

  auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0]->texts, std::vector<std::string>{host->Msg(MStatusTitle)});
  EXPECT_EQ(boxes[1]->texts, StatusBox("Connecting shown", "220 SNPP ready\r\n"));
  EXPECT_EQ(boxes[2]->texts, StatusBox("PAGE 101", "250-Pager ID accepted\r\n250 more\r\n"));
  EXPECT_EQ(boxes[3]->texts, StatusBox("SEND", "554 failed\r\n"));
  for (const HostCall* box : boxes) EXPECT_EQ(box->buttons, 0);

  const std::string stamp = LogTimestamp();
  EXPECT_EQ(host->ReadLog(), stamp + kGreetingLog + "220 SNPP ready\r\r\n" + stamp + kLogInner +
                                 "PAGE 101. Server response: 250-Pager ID accepted\r\n250 more\r\r\n" + stamp +
                                 kLogInner + "SEND. Server response: 554 failed\r\r\n");
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{2000, 2000, 2000, 2000}));
}

TEST_F(ConversationTest, AGreetingThatComesAfterThePauseIsStillTaken) {
  server.Greet(Reply::Late(150, "220 slow server\r\n"));
  ASSERT_TRUE(OpenReal(10));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{kGreetingLog + "220 slow server\r"});
}

TEST_F(ConversationTest, TheSecondPieceOfAReplyComesInFrontOfTheNextReply) {
  server.On("PAGE", Reply::Split("250 Pager", " ID accepted\r\n"));
  server.On("SEND", Reply::Text("250 sent\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  ASSERT_TRUE(ConversationStep("PAGE 1", 2000));
  ASSERT_TRUE(ConversationStep("SEND", 2000));
  const std::string stamp = LogTimestamp();
  const std::string log = host->ReadLog();
  const std::string page = stamp + kLogInner + "PAGE 1. Server response: 250 Page\r\n";
  const std::string send = stamp + kLogInner + "SEND. Server response:  ID accepted\r\n250 sent\r\r\n";
  ASSERT_GE(log.size(), page.size() + send.size());
  EXPECT_EQ(log.substr(log.size() - page.size() - send.size()), page + send);
}

TEST_F(ConversationTest, APeerThatClosesOrResetsMidwayEndsWithWordsOfItsOwn) {
  const struct {
    Reply reply;
    ConnectionLoss loss;
    int error;
  } cases[] = {{Reply::Close(), ConnectionLoss::kClosedByServer, MErrClosedByServer},
               {Reply::Reset(), ConnectionLoss::kResetByServer, MErrResetByServer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScriptServer peer;
    peer.On("PAGE", c.reply);
    ASSERT_TRUE(Open(peer.host(), peer.port(), 2000));
    const StepResult step = ConversationStep("PAGE 1", 2000);
    EXPECT_EQ(step.end, StepEnd::kNoReply);
    EXPECT_EQ(step.loss, c.loss);
    EXPECT_FALSE(ConversationStep("SEND", 2000));
    EXPECT_EQ(peer.Received(), "PAGE 1\r\n");
    EXPECT_EQ(host->Warnings().back(), host->Msg(c.error));
    EXPECT_EQ(host->LogTexts().back(), host->ErrorLogLine(c.error));
  }
}

TEST_F(ConversationTest, EscPressedDuringAWaitShowsAndLogsTheReplyThenAborts) {
  server.On("PAGE", Reply::Late(30, "250 OK\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  console.PressEsc();
  EXPECT_FALSE(ConversationStep("PAGE 1", 2000));
  ASSERT_TRUE(server.WaitForClosed());  // disconnected
  EXPECT_EQ(server.Received(), "PAGE 1\r\n");
  auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[2]->texts, StatusBox("PAGE 1", "250 OK\r\n"));
  EXPECT_EQ(boxes[3]->texts[1], host->Msg(MErrAborted));
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogInner) + "PAGE 1. Server response: 250 OK\r");
  EXPECT_EQ(timer.sleeps.size(), 2u);  // the opening's two pauses; none after the abort
}

TEST_F(ConversationTest, EscAfterTheGreetingAborts) {
  console.PressEsc();
  EXPECT_FALSE(OpenReal(100));
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrAborted)});
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{kGreetingLog + "220 ready\r"});
}

TEST_F(ConversationTest, ABurstSendsItsLinesAtOnceAndTakesOneReplyWithoutABox) {
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.On(".", Reply::Text("250 queued\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  ASSERT_TRUE(ConversationStep("DATA", 2000));
  const std::size_t boxes = host->CallsOf(HostCall::kMessage).size();
  EXPECT_TRUE(ConversationBurst({"Subject: 101", ".hello", "."}, ".hello", 2000));
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), boxes);
  EndConversation();
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "DATA\r\nSubject: 101\r\n.hello\r\n.\r\n");
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogInner) + ".hello. Server response: 250 queued\r");
  EXPECT_EQ(timer.sleeps.size(), 4u);
}

TEST_F(ConversationTest, ABurstWithoutAnAnswerIsTheNoReplyExit) {
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  ASSERT_TRUE(OpenReal(30));
  ASSERT_TRUE(ConversationStep("DATA", 2000));
  EXPECT_FALSE(ConversationBurst({"text", "."}, "text", 30));
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoReply)});
  ASSERT_TRUE(server.WaitForClosed());
}

TEST(OneLineTest, EveryLineBreakBecomesABlank) {
  const struct {
    std::string in, out;
  } cases[] = {{"", ""}, {"plain text", "plain text"}, {"a\r\nSEND\r\nb", "a  SEND  b"}, {"\n", " "},
               {"x\ry", "x y"}, {std::string("a\0b", 3), std::string("a\0b", 3)}};
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.in), c.out);
}

}  // namespace
}  // namespace velqo::testing
