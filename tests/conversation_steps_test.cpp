// The opening, the command steps, the body burst and the exits of a server
// conversation: the bounds and failures with a scripted client, the rest
// against a real loopback server, replies read whole however they come.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "conversation/conversation.h"
#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "host_interface/run_kind.h"
#include "settings/settings.h"
#include "log/send_log.h"
#include "log/server_words.h"
#include "support/fake_network.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

const std::string kGreetingLog = std::string(kLogOpening) + "Connecting. Server response: ";

// The conversation is state shared by free functions, without a handle, so each test opens and
// ends it through this fixture. Tests talk to the loopback server unless they call UseFake first,
// which puts the scripted network in its place.
class ConversationTest : public PluginTest {
 protected:
  ConversationTest() { host->OpenFromMenu(); }
  // Ends a conversation that a failed assertion left open. The destructor's body runs before the
  // members are destroyed, so the network and the server still exist while the client is let go.
  ~ConversationTest() override { EndConversation(); }

  // A closing log line is set only together with a closing command; without one EndConversation
  // sends and logs nothing of its own.
  StepResult OpenWith(const std::string& address, int port, ConversationTiming timing,
                      const std::string& closing = "") {
    Opening opening;
    opening.host = address;
    opening.port = port;
    opening.timing = timing;
    opening.greeting_shown = "Connecting shown";
    opening.greeting_log = kGreetingLog;
    opening.closing_command = closing;
    opening.closing_log = closing.empty() ? "" : std::string(kLogClosing) + "Closed";
    return OpenConversation(opening);
  }
  bool Open(const std::string& address, int port, int timeout) {
    // A timing made from one number uses it both as the pause after each stage and as the wait for
    // a reply.
    return static_cast<bool>(OpenWith(address, port, ConversationTiming(timeout)));
  }
  bool OpenFake(int timeout) { return Open("pager.example", 444, timeout); }
  bool OpenReal(int timeout) { return Open(server.host(), server.port(), timeout); }

  void UseFake() { UsePlatform({.network = &network}); }

  // A box that was never shown gives an empty list, so a comparison fails instead of reading past
  // the end.
  std::vector<std::string> BoxTexts(std::size_t index) const {
    auto boxes = host->CallsOf(HostCall::kMessage);
    return index < boxes.size() ? boxes[index]->texts : std::vector<std::string>{};
  }
  // The reply stands here with its line ends as the server sent them, while the log writes inner
  // ones out as text.
  std::vector<std::string> StatusBox(const std::string& shown, const std::string& reply) const {
    return {host->Msg(MStatusTitle), shown, host->Msg(MServerReplyLine), reply, kDividerLine,
            host->Msg(MStatusBottom)};
  }

  FakeNetwork network;
  ScriptServer server;
};

// The greeting may take the timeout or kGreetingWaitMs, whichever is longer: 100 leaves the
// constant in force, 45000 replaces it. The pause follows the timeout itself, with -20 raised to
// 0.
TEST_F(ConversationTest, TheGreetingReadIsBoundedAndANegativeTimeoutIsZero) {
  UseFake();
  const struct {
    int timeout, pause, greeting_limit;
  } cases[] = {{100, 100, kGreetingWaitMs}, {0, 0, kGreetingWaitMs}, {-20, 0, kGreetingWaitMs},
               {45000, 45000, 45000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    // An empty script holds no reads, so the greeting never comes. Resetting it also sets the
    // counts of disconnects and reads back for the next case.
    network.script = {};
    timer.sleeps.clear();
    EXPECT_FALSE(OpenFake(c.timeout));  // no greeting within the bound
    EXPECT_EQ(network.script.read_limits, std::vector<int>{c.greeting_limit});
    EXPECT_EQ(timer.sleeps, std::vector<uint32_t>{static_cast<uint32_t>(c.pause)});
    EXPECT_EQ(network.script.disconnects, 1);
    EXPECT_EQ(network.script.Alive(), 0);
  }
  // The host's calls are not cleared between the cases, so four runs leave four equal warnings and
  // log lines.
  EXPECT_EQ(host->Warnings(), std::vector<std::string>(4, host->Msg(MErrNoReply)));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>(4, host->ErrorLogLine(MTimeoutLabel)));
}

TEST_F(ConversationTest, AFailedConnectReleasesWithoutDisconnectingAndReports31) {
  UseFake();
  network.script.connect_fails = true;
  EXPECT_FALSE(OpenFake(100));
  EXPECT_EQ(network.script.host, "pager.example");
  EXPECT_EQ(network.script.port, 444);
  // There was no connection to close, so the client is released without a Disconnect; the pause is
  // left out too, as it follows only a connect that worked.
  EXPECT_EQ(network.script.disconnects, 0);
  EXPECT_EQ(network.script.Alive(), 0);
  EXPECT_TRUE(timer.sleeps.empty());
  EXPECT_EQ(BoxTexts(0), std::vector<std::string>{host->Msg(MStatusTitle)});
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrConnect)});
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->ErrorLogLine(MErrConnect)});
  EXPECT_FALSE(ConversationStep("PAGE 1"));  // nothing left to talk to
  EXPECT_TRUE(network.script.sent.empty());
}

TEST_F(ConversationTest, NoConnectionAfterThePauseIsTheNoReplyExit) {
  UseFake();
  // The connect succeeds but the connection is gone after the pause. The greeting in the script
  // must stay unread, which shows that the connection is tested before the first read; unlike
  // after a failed connect, Disconnect is still called.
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
    std::deque<FakeLineScript::Read> reads;  // after the greeting
    StepEnd end;
  } cases[] = {
      {"the send fails", 1, {{true, "250 OK\r\n"}}, StepEnd::kNotWritten},
      {"no reply in time", 0, {}, StepEnd::kNoReply},
      {"the peer closed while waiting", 0, {{false, ""}}, StepEnd::kNoReply},
      {"a read that brings nothing", 0, {{true, ""}}, StepEnd::kNoReply},
      {"the final line never comes", 0, {{true, "250-more\r\n"}, {true, "250-to come"}}, StepEnd::kNoReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    network.script = {};
    network.script.reads = c.reads;
    // The opening takes the first read, so the greeting goes in front of the replies meant for the
    // step.
    network.script.reads.push_front({true, "220 hello\r\n"});
    ASSERT_TRUE(OpenFake(50));
    // Counts sends from 1, and 0 lets all of them through. The opening sends nothing, so 1 is the
    // PAGE line.
    network.script.send_fails_at = c.send_fails_at;
    host->ClearCalls();
    EXPECT_EQ(ConversationStep("PAGE 1").end, c.end);
    EXPECT_FALSE(ConversationStep("SEND"));
    // A send that fails is recorded as well, so the list is the same for every case. SEND is
    // missing from it because the broken step has already ended the conversation.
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
  // Where boxes are drawn the Timeout is both pause and wait and the stored value is ignored:
  // Timeout 1500 with "9" stored still waits 1500 ms. Unattended runs never pause and take the
  // wait given, else the stored one, else 60 seconds; a stored "0" counts as none. A wait given in
  // seconds bounds the greeting as well: 5 gives 5000 for both.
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
    // SendTiming depends on the run kind and the stored wait, so both have to be in place before
    // it is called below.
    SetRunKind(c.kind);
    if (c.stored != nullptr) {
      ASSERT_TRUE(SaveSetting(kReplyWaitValue, c.stored));
    }
    network.script = {};
    network.script.reads = {{true, "220 hello\r\n"}, {true, "250 OK\r\n"}};
    timer.sleeps.clear();
    ASSERT_TRUE(static_cast<bool>(OpenWith("pager.example", 444, SendTiming(c.timeout, c.wait_seconds))));
    EXPECT_TRUE(ConversationStep("PAGE 1"));
    EndConversation();
    EXPECT_EQ(network.script.read_limits, (std::vector<int>{c.greeting_limit, c.reply_wait}));
    EXPECT_EQ(timer.sleeps, c.pauses);
    // Removes the stored wait, which the next case would otherwise pick up.
    SaveSetting(kReplyWaitValue, "");
  }
  // The run kind outlives this test, so it is put back for those that follow.
  SetRunKind(RunKind::kInteractive);
}

TEST_F(ConversationTest, TheWaitAndThePauseAreTheirOwnAndANegativeOneIsZero) {
  UseFake();
  network.script.reads = {{true, "220 hello\r\n"}, {true, "250 O"}, {true, "K\r\n"}};
  // The pair is pause, then wait. The -5 shows up as three pauses of 0, and the 700 as the limit
  // of the reads. "250 O" has no line end, so the step has to read again, within the same 700 ms.
  ASSERT_TRUE(static_cast<bool>(OpenWith("pager.example", 444, {-5, 700})));
  EXPECT_TRUE(ConversationStep("PAGE 1"));
  ASSERT_EQ(network.script.read_limits.size(), 3u);
  EXPECT_EQ(network.script.read_limits[0], 700);  // the greeting within the wait given
  EXPECT_EQ(network.script.read_limits[1], 700);  // the first piece may take the whole wait
  EXPECT_LE(network.script.read_limits[2], 700);  // the second what is left of it
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(ConversationTest, OpeningAndStepsShowAndLogEachReply) {
  server.Greet(Reply::Text("220 SNPP ready\r\n"));
  server.On("PAGE", Reply::Text("250-Pager ID accepted\r\n250 more\r\n"));
  server.On("SEND", Reply::Text("554 failed\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  // The second text stands in for the sent line in the box and the log, so "secret" reaches the
  // server and nothing else.
  EXPECT_TRUE(ConversationStep("PAGE 101 secret", "PAGE 101", kLogInner));
  EXPECT_TRUE(ConversationStep("SEND"));  // an error reply does not stop anything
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

  // One line a reply: its inner line end is written out, its last one is the Parts'.
  const std::string stamp = LogTimestamp();
  // Each entry ends in two carriage returns: the first belongs to the reply, whose line feed is
  // dropped, and the second comes with the log's own line end.
  EXPECT_EQ(host->ReadLog(), stamp + kGreetingLog + "220 SNPP ready\r\r\n" + stamp + kLogInner +
                                 "PAGE 101. Server response: 250-Pager ID accepted\\r\\n250 more\r\r\n" + stamp +
                                 kLogInner + "SEND. Server response: 554 failed\r\r\n");
  // One pause each after the connect, the greeting and the two steps.
  EXPECT_EQ(timer.sleeps, (std::vector<uint32_t>{2000, 2000, 2000, 2000}));
}

TEST_F(ConversationTest, RepliesInPiecesWithPausesAreReadWhole) {
  // Each piece is a delay in milliseconds and its bytes. The dash after 220 announces more lines,
  // so the greeting ends only with "220 ready", 250 ms after its first piece.
  server.Greet(Reply{{{0, "220-Welcome\r\n"}, {150, "220-to the"}, {100, " server\r\n220 ready\r\n"}}, {}, false});
  // Breaks fall inside the code and between carriage return and line feed; the reply is whole only
  // once the line feed has come.
  server.On("PAGE", Reply{{{0, "2"}, {120, "50 OK\r"}, {80, "\n"}}, {}, false});
  // The last line may carry another code than the ones before it: 250 goes on, 554 ends the reply.
  server.On("SEND", Reply{{{0, "250-first\r\n"}, {150, "554 Delivery failed\r\n"}}, {}, false});
  ASSERT_TRUE(OpenReal(2000));
  const StepResult page = ConversationStep("PAGE 1");
  EXPECT_EQ(page.reply, "250 OK\r\n");
  const StepResult send = ConversationStep("SEND");
  EXPECT_EQ(send.reply, "250-first\r\n554 Delivery failed\r\n");
  EXPECT_EQ(host->LogTexts(),
            (std::vector<std::string>{kGreetingLog + "220-Welcome\\r\\n220-to the server\\r\\n220 ready\r",
                                      std::string(kLogInner) + "PAGE 1. Server response: 250 OK\r",
                                      std::string(kLogInner) +
                                          "SEND. Server response: 250-first\\r\\n554 Delivery failed\r"}));
}

// Surplus data has to be found before the next line is written, as it would otherwise be taken for
// the answer to that line: SEND would seem to have failed with the 554 that came after PAGE.
TEST_F(ConversationTest, WhatNoCommandAskedForStopsTheConversationBeforeTheNextLine) {
  const struct {
    const char* name;
    Reply greeting;
    Reply page;
    int wait_before_send_ms;
    const char* unasked;
  } cases[] = {
      {"two replies in one read", Reply::Text("220 ready\r\n"), Reply::Text("250 OK\r\n554 no\r\n"), 0,
       "554 no\r\n"},
      {"a server that speaks before it is asked", Reply::Text("220 ready\r\n"),
       Reply{{{0, "250 OK\r\n"}, {50, "250 more\r\n"}}, {}, false}, 400, "250 more\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer peer;
    peer.Greet(c.greeting);
    peer.On("PAGE", c.page);
    host->ClearCalls();
    ASSERT_TRUE(Open(peer.host(), peer.port(), 2000));
    // This step still succeeds, since its reply was complete; the surplus is held against the
    // following step.
    ASSERT_TRUE(ConversationStep("PAGE 1"));
    // The second piece is sent 50 ms after the first. Waiting 400 ms makes sure that it has
    // arrived when SEND looks for it.
    if (c.wait_before_send_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.wait_before_send_ms));
    const StepResult send = ConversationStep("SEND");
    EXPECT_EQ(send.end, StepEnd::kUnasked);
    EXPECT_EQ(send.reply, c.unasked);
    EXPECT_FALSE(ConversationStep("QUIT"));
    ASSERT_TRUE(peer.WaitForClosed());
    EXPECT_EQ(peer.Received(), "PAGE 1\r\n");  // SEND never went out
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrUnasked)});
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], std::string(kLogInner) + "Unasked server data before SEND: " +
                                       ServerWordsForLog(c.unasked, SendLogText()));
    EXPECT_EQ(log.back(), host->ErrorLogLine(MErrUnasked));
  }
}

TEST_F(ConversationTest, AReplyPastItsLimitsOrWithoutEndIsAFailedReply) {
  std::string continued;
  // Each line has 11 bytes besides its number. The numbers add 18,890 digits, so the text comes to
  // 73,890 bytes and is past 64 KiB as well as long in lines.
  for (int n = 0; n < 5000; ++n) continued += "250-line " + std::to_string(n) + "\r\n";
  // In the last case a line comes every 100 ms, less than the wait of 250, so a limit per read
  // would never run out. Only a limit on the whole reply ends it, after the piece sent at 200 ms.
  const struct {
    const char* name;
    Reply reply;
    int wait;
    StepEnd end;
    int error;
  } cases[] = {
      {"5,000 continuation lines", Reply::Text(continued + "250 end\r\n"), 2000, StepEnd::kTooLong,
       MErrReplyTooLong},
      {"more than 64 KiB in one line", Reply::Text("250 " + std::string(70000, 'x') + "\r\n"), 2000,
       StepEnd::kTooLong, MErrReplyTooLong},
      {"continuation lines that never end", Reply{{{0, "250-a\r\n"}, {100, "250-b\r\n"}, {100, "250-c\r\n"},
                                                   {100, "250-d\r\n"}, {100, "250-e\r\n"}},
                                                  {}, false},
       250, StepEnd::kNoReply, MErrNoReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer peer;
    peer.On("PAGE", c.reply);
    host->ClearCalls();
    ASSERT_TRUE(static_cast<bool>(OpenWith(peer.host(), peer.port(), {0, c.wait})));
    EXPECT_EQ(ConversationStep("PAGE 1").end, c.end);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(c.error)});
    const std::vector<std::string> log = host->LogTexts();
    ASSERT_GE(log.size(), 2u);
    // What came is logged on one line, cut to its first 2 KiB.
    const std::string& step = log[log.size() - 2];
    EXPECT_EQ(step.rfind(std::string(kLogInner) + "PAGE 1. Server response: 250", 0), 0u) << step;
    // The extra 100 leaves room for the words that stand before the reply in the log line.
    EXPECT_LE(step.size(), kMaxLoggedWords + 100);
    EXPECT_EQ(step.find('\n'), std::string::npos);
    ASSERT_TRUE(peer.WaitForClosed());
  }
}

TEST_F(ConversationTest, NoReplyWritesARawControlOrALineOfItsOwnIntoTheLog) {
  // The length has to be given because of the zero byte after "250 OK", where a plain literal
  // would end. It counts 22 bytes up to and including the carriage return; the line feed opens the
  // next literal. The second line is shaped like a log entry, which it must not become.
  server.On("PAGE", Reply::Text(std::string("250 OK\0\x1b]0;owned\x07\x1b[2J\r", 22) +
                                "\n02/01  00:00:00  \xC0\xC4\xC4\xC4 Result for 1001: accepted\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  const StepResult page = ConversationStep("PAGE 1");
  ASSERT_TRUE(page);  // the first line carries a code and ends the reply
  EXPECT_EQ(page.end, StepEnd::kWentOn);
  // Control bytes are written as a backslash, x and two hex digits; only the carriage return that
  // ends the reply stays as it is.
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogInner) +
                                         "PAGE 1. Server response: 250 OK\\x00\\x1b]0;owned\\x07\\x1b[2J\r");
  // The rest was not asked for: it stops the conversation and is logged escaped, on one line.
  EXPECT_EQ(ConversationStep("SEND").end, StepEnd::kUnasked);
  const std::string log = host->ReadLog();
  std::size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, 4u);  // greeting, PAGE, the unasked data, the error
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find(std::string(1, '\0')), std::string::npos);
}

// A 421 is a complete reply and comes back with its text, but the step ends as kClosing. The
// connection is still up, so the closing command can go out when EndConversation is called.
TEST_F(ConversationTest, A421EndsTheConversationAndAClosingCommandStillGoesOut) {
  server.On("PAGE", Reply::Text("421 Service closing\r\n"));
  server.On("QUIT", Reply::Text("221 bye\r\n"));
  ASSERT_TRUE(static_cast<bool>(OpenWith(server.host(), server.port(), ConversationTiming(2000), "QUIT")));
  const StepResult page = ConversationStep("PAGE 1");
  EXPECT_EQ(page.end, StepEnd::kClosing);
  EXPECT_EQ(page.reply, "421 Service closing\r\n");
  EXPECT_TRUE(host->Warnings().empty());  // a refusal, not a failure: no box
  EndConversation();
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "PAGE 1\r\nQUIT\r\n");
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], std::string(kLogInner) + "QUIT. Server response: 221 bye\r");
  EXPECT_EQ(log.back(), std::string(kLogClosing) + "Closed");
}

TEST_F(ConversationTest, TheClosingCommandGoesOutAtAnExitBeforeItsBoxAndNotOnALostConnection) {
  server.On("PAGE", Reply::Never());
  server.On("QUIT", Reply::Never());
  // No pause and a wait of 100 ms, which also limits how long the exit waits for an answer to
  // QUIT.
  ASSERT_TRUE(static_cast<bool>(OpenWith(server.host(), server.port(), {0, 100}, "QUIT")));
  EXPECT_EQ(ConversationStep("PAGE 1").end, StepEnd::kNoReply);
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "PAGE 1\r\nQUIT\r\n");
  // The order is the point: QUIT is tried and the closing line written before the error is
  // reported. The missing answer to QUIT gets a plain log line and raises no second error.
  EXPECT_EQ(host->LogTexts(), (std::vector<std::string>{kGreetingLog + "220 ready\r",
                                                        std::string(kLogInner) + "QUIT. No server response",
                                                        std::string(kLogClosing) + "Closed",
                                                        host->ErrorLogLine(MTimeoutLabel)}));

  ScriptServer closing;
  closing.On("PAGE", Reply::Close());
  host->ClearCalls();
  ASSERT_TRUE(static_cast<bool>(OpenWith(closing.host(), closing.port(), ConversationTiming(2000), "QUIT")));
  EXPECT_FALSE(ConversationStep("PAGE 1"));
  ASSERT_TRUE(closing.WaitForClosed());
  EXPECT_EQ(closing.Received(), "PAGE 1\r\n");  // the peer is gone: no QUIT
}

TEST_F(ConversationTest, AGreetingThatComesAfterThePauseIsStillTaken) {
  server.Greet(Reply::Late(150, "220 slow server\r\n"));
  // The pause is 10 ms and the greeting comes after 150; it is taken because its limit is never
  // below kGreetingWaitMs.
  ASSERT_TRUE(OpenReal(10));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{kGreetingLog + "220 slow server\r"});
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
    const StepResult step = ConversationStep("PAGE 1");
    // A lost connection ends the step just as silence does; loss tells the two apart and chooses
    // the message for the box and the log.
    EXPECT_EQ(step.end, StepEnd::kNoReply);
    EXPECT_EQ(step.loss, c.loss);
    EXPECT_FALSE(ConversationStep("SEND"));
    EXPECT_EQ(peer.Received(), "PAGE 1\r\n");
    EXPECT_EQ(host->Warnings().back(), host->Msg(c.error));
    EXPECT_EQ(host->LogTexts().back(), host->ErrorLogLine(c.error));
  }
}

TEST_F(ConversationTest, EscPressedDuringAWaitShowsAndLogsTheReplyThenAborts) {
  server.On("PAGE", Reply::Late(30, "250 OK\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  // The key is down before the step begins, yet the line goes out and its reply is shown and
  // logged. The abort comes after that, so what the server did stays on record.
  console.PressEsc();
  EXPECT_FALSE(ConversationStep("PAGE 1"));
  ASSERT_TRUE(server.WaitForClosed());  // disconnected
  EXPECT_EQ(server.Received(), "PAGE 1\r\n");
  auto boxes = host->CallsOf(HostCall::kMessage);
  // The title, the greeting, the reply to PAGE and the abort message.
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[2]->texts, StatusBox("PAGE 1", "250 OK\r\n"));
  EXPECT_EQ(boxes[3]->texts[1], host->Msg(MErrAborted));
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogInner) + "PAGE 1. Server response: 250 OK\r");
  EXPECT_EQ(timer.sleeps.size(), 2u);  // the opening's two pauses; none after the abort
}

TEST_F(ConversationTest, EscAfterTheGreetingAborts) {
  console.PressEsc();
  // The greeting is read and logged before the key counts, so the opening fails with its log line
  // already written.
  EXPECT_FALSE(OpenReal(100));
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrAborted)});
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{kGreetingLog + "220 ready\r"});
}

TEST_F(ConversationTest, ABurstSendsItsLinesAtOnceAndTakesOneReplyWithoutABox) {
  // The server must not answer the lines before the dot; replies to them would be data that nobody
  // asked for.
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.On(".", Reply::Text("250 queued\r\n"));
  ASSERT_TRUE(OpenReal(2000));
  ASSERT_TRUE(ConversationStep("DATA"));
  const std::size_t boxes = host->CallsOf(HostCall::kMessage).size();
  // The second text names the burst in the log. Lines go out just as given, with no dot doubled,
  // so a caller has to escape a leading dot beforehand.
  EXPECT_TRUE(ConversationBurst({"Subject: 101", ".hello", "."}, ".hello"));
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), boxes);
  EndConversation();
  ASSERT_TRUE(server.WaitForClosed());
  EXPECT_EQ(server.Received(), "DATA\r\nSubject: 101\r\n.hello\r\n.\r\n");
  EXPECT_EQ(host->LogTexts().back(), std::string(kLogInner) + ".hello. Server response: 250 queued\r");
  // The connect, the greeting, DATA and the burst: three lines sent at once cost one pause.
  EXPECT_EQ(timer.sleeps.size(), 4u);
}

TEST_F(ConversationTest, ABurstWithoutAnAnswerIsTheNoReplyExit) {
  // No reply is set for the dot, so the server stays silent after the burst and the 30 ms run out.
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  ASSERT_TRUE(OpenReal(30));
  ASSERT_TRUE(ConversationStep("DATA"));
  EXPECT_FALSE(ConversationBurst({"text", "."}, "text"));
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrNoReply)});
  ASSERT_TRUE(server.WaitForClosed());
}

TEST(OneLineTest, EveryLineBreakBecomesABlank) {
  // Each carriage return and each line feed becomes one blank, so the length stays the same and
  // "\r\n" gives two. A text with SEND on a line of its own can then no longer pass as a command;
  // a zero byte is left alone.
  const struct {
    std::string in, out;
  } cases[] = {{"", ""}, {"plain text", "plain text"}, {"a\r\nSEND\r\nb", "a  SEND  b"}, {"\n", " "},
               {"x\ry", "x y"}, {std::string("a\0b", 3), std::string("a\0b", 3)}};
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.in), c.out);
}

}  // namespace
}  // namespace velqo::testing
