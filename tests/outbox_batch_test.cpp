// The outbox sends in as few conversations as the routes allow: the pages
// of one server (or one TAP number) in one conversation (one call), each
// page decided alone, none twice, and those a conversation that ended early
// never began left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "log/send_log.h"
#include "outbox/outbox.h"
#include "plugin/open_plugin.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/outbox_pages.h"
#include "support/plugin_fixture.h"
#include "support/script_server.h"
#include "support/tap_terminal.h"

namespace velqo::testing {
namespace {

namespace fs = std::filesystem;

class OutboxBatchTest : public PluginTest {
 protected:
  OutboxBatchTest() { UsePlatform({.pinger = &pinger}); }

  void Run(const std::string& command) {
    host->ClearCalls();
    host->OpenFromCommandLine(command);
  }

  Outbox& outbox() {
    if (!outbox_.folder()) {
      EXPECT_TRUE(outbox_.Open());
    }
    return outbox_;
  }

  std::vector<StoredEntry> Kept() { return OpenedEntries(outbox()); }

  // Every kept page of `id` made to go with `value` = `text` now, and due.
  void Point(const std::string& value, const std::string& text) {
    for (StoredEntry& stored : Kept()) {
      stored.entry.values.Put(value, text);
      stored.entry.due = clock.epoch;
      ASSERT_TRUE(outbox().Update({stored.file, *outbox().Sealed(stored.entry)}));
    }
  }

  FakePinger pinger;
  Outbox outbox_;
};

void AnswerSnpp(ScriptServer& server) {
  server.On("QUIT", Reply::Final("221 bye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
}

TEST_F(OutboxBatchTest, ThePagesOfEachServerGoInOneConversationEachDecidedAlone) {
  // Kept while both servers were down: two sends for the first, one for the second.
  Run("snpp -p 1001,1002,1003 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) + " --timeout 300 Disk full");
  Run("snpp -p 1004 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) + " --timeout 300 Disk full on db2");
  Run("snpp -p 2001 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) + " --timeout 300 Disk full");
  ASSERT_EQ(Kept().size(), 5u);
  ScriptServer first, second;
  first.On("PAGE 1002", Reply::Text("450 Busy\r\n"), 1);  // refused in the middle, alone
  first.On("SEND", Reply::Text("554 Nothing sent\r\n"), 1);
  AnswerSnpp(first);
  AnswerSnpp(second);
  for (StoredEntry& stored : Kept()) {
    const bool other = stored.entry.pager_id == "2001";
    stored.entry.values.PutNumber("port", other ? second.port() : first.port());
    ASSERT_TRUE(outbox().Update({stored.file, *outbox().Sealed(stored.entry)}));
  }
  clock.epoch += 61;
  Run("outbox --retry");
  ASSERT_TRUE(first.WaitForClosed(1));
  ASSERT_TRUE(second.WaitForClosed(1));
  EXPECT_EQ(first.Connections(), 1);
  EXPECT_EQ(second.Connections(), 1);
  // The pages of one message share a transaction as they first did; RESE
  // after a SEND that was refused, so that nothing of it stays.
  EXPECT_EQ(first.Received(0),
            "PAGE 1001\r\nPAGE 1002\r\nPAGE 1003\r\nMESS  Disk full \r\nSEND\r\n"
            "RESE\r\nPAGE 1004\r\nMESS  Disk full on db2 \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(second.Received(0), "PAGE 2001\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  std::map<std::string, std::pair<Outcome, std::string>> results;
  for (const PageResult& page : LastRunOutput().pages) results[page.pager_id] = {page.verdict.outcome, page.verdict.words};
  EXPECT_EQ(results, (std::map<std::string, std::pair<Outcome, std::string>>{
                         {"1001", {Outcome::kRefusedPermanent, "554 Nothing sent"}},
                         {"1002", {Outcome::kRefusedTemporary, "450 Busy"}},
                         {"1003", {Outcome::kRefusedPermanent, "554 Nothing sent"}},
                         {"1004", {Outcome::kAccepted, ""}},
                         {"2001", {Outcome::kAccepted, ""}}}));
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(Kept()[0].entry.pager_id, "1002");
  // Each page's line before its steps, and its own result.
  const std::vector<std::string> log = host->LogTexts();
  for (const char* id : {"1002", "1003", "1004"}) {
    const auto again = std::find(log.begin(), log.end(), std::string("[OUTBOX] Sending again: SNPP ") + id + ", try 2");
    ASSERT_NE(again, log.end()) << id;
    EXPECT_NE((again + 1)->find(std::string("PAGE ") + id), std::string::npos) << *(again + 1);
  }
}

// A conversation that ends early sends none of the pages it had not begun:
// they wait as they were, their tries and due times unchanged.
TEST_F(OutboxBatchTest, APageNotYetBegunWhenTheConversationEndsStaysAsItWas) {
  Run("snpp -p 1001 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) + " --timeout 300 First");
  clock.epoch += 1;
  Run("snpp -p 1002 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) + " --timeout 300 Second");
  ScriptServer server;
  server.On("MESS  First", Reply::Text("421 Closing down\r\n"), 1);
  AnswerSnpp(server);
  for (StoredEntry& stored : Kept()) {
    stored.entry.values.PutNumber("port", server.port());
    ASSERT_TRUE(outbox().Update({stored.file, *outbox().Sealed(stored.entry)}));
  }
  const std::map<std::string, std::string> before = [&] {
    std::map<std::string, std::string> files;
    for (const StoredEntry& stored : Kept()) files[stored.entry.pager_id] = stored.file;
    return files;
  }();
  const std::string second_before = ReadFile(user.path() + "/config/velqo/outbox/" + before.at("1002"));
  clock.epoch += 3600;
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Received(0), "PAGE 1001\r\nMESS  First \r\n");
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].pager_id, "1001");
  EXPECT_EQ(ReadFile(user.path() + "/config/velqo/outbox/" + before.at("1002")), second_before);
  for (const StoredEntry& stored : Kept()) {
    EXPECT_EQ(stored.entry.tries, stored.entry.pager_id == "1001" ? 2 : 1) << stored.entry.pager_id;
  }
}

TEST_F(OutboxBatchTest, TheMailsOfOneServerGoInOneConversationRsetAfterARefusedRecipient) {
  const std::string down = std::to_string(UnusedPort());
  Run("smtp -p 1001,1002,1003 -s 127.0.0.1 --port " + down + " -g gate.example --mode 2 -f ops@example.org "
      "--timeout 300 Disk full");
  ASSERT_EQ(Kept().size(), 3u);
  ScriptServer server;
  server.Greet(Reply::Text("220 mail ready\r\n"));
  server.On("RCPT TO:<1002@", Reply::Text("450 Mailbox busy\r\n"), 1);
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.On("QUIT", Reply::Final("221 bye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
  Point("port", std::to_string(server.port()));
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(1));
  ASSERT_EQ(server.Connections(), 1);
  const std::string received = server.Received(0);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = received.find(what); at != std::string::npos; at = received.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("EHLO "), 1);
  EXPECT_EQ(count("MAIL FROM:<ops@example.org>\r\n"), 3);
  EXPECT_EQ(count("RSET\r\n"), 1);
  EXPECT_NE(received.find("RCPT TO:<1002@gate.example>\r\nRSET\r\nMAIL FROM:<ops@example.org>\r\nRCPT TO:<1003@"),
            std::string::npos)
      << received;
  EXPECT_EQ(count("\r\n.\r\n"), 2);
  EXPECT_TRUE(received.ends_with("QUIT\r\n")) << received;
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(Kept()[0].entry.pager_id, "1002");
  EXPECT_EQ(Kept()[0].entry.last.command, "RCPT");
}

TEST_F(OutboxBatchTest, ARefusedSenderEndsTheMailConversationAndLeavesTheRestAsTheyWere) {
  Run("smtp -p 1001,1002 -s 127.0.0.1 --port " + std::to_string(UnusedPort()) +
      " -g gate.example --mode 2 -f ops@example.org --timeout 300 Disk full");
  ScriptServer server;
  server.Greet(Reply::Text("220 mail ready\r\n"));
  server.On("MAIL", Reply::Text("451 Try again later\r\n"));
  server.On("QUIT", Reply::Final("221 bye\r\n"));
  server.Otherwise(Reply::Text("250 OK\r\n"));
  Point("port", std::to_string(server.port()));
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(1));
  EXPECT_EQ(server.Connections(), 1);
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);  // the second mail never began
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kRefusedTemporary);
  std::map<std::string, int> tries;
  for (const StoredEntry& stored : Kept()) tries[stored.entry.pager_id] = stored.entry.tries;
  EXPECT_EQ(tries, (std::map<std::string, int>{{"1001", 2}, {"1002", 1}}));
}

TEST_F(OutboxBatchTest, ThePagesOfOneTapNumberGoInOneCall) {
  for (const char* setting : {"tap_prompt_interval_ms=150", "tap_answer_wait_ms=1500", "tap_modem_wait_ms=1500",
                              "tap_connect_wait_ms=1500"}) {
    const std::string text = setting;
    ASSERT_TRUE(SaveSetting(text.substr(0, text.find('=')), text.substr(text.find('=') + 1)));
  }
  // Neither port leads anywhere yet (never to a serial port of the machine).
  const std::string devices = user.path() + "/config/velqo/devices/";
  fs::create_directories(devices);
  fs::create_symlink("/nonexistent/tty", devices + "com41");
  fs::create_symlink("/nonexistent/tty", devices + "com42");
  Run("tap -p 1001,1002 --phone 5551234 --com 41 Disk full");
  Run("tap -p 1003 --phone 5551234 --com 41 Disk full on db2");
  Run("tap -p 2001 --phone 5559999 --com 42 Disk full");
  ASSERT_EQ(Kept().size(), 4u);
  clock.epoch += 61;
  TapTerminal one(41, {}), other(42, {});
  Run("outbox --retry");
  const TerminalRecord first = one.Finish(), second = other.Finish();
  auto dials = [](const TerminalRecord& record) {
    int n = 0;
    for (const std::string& command : record.commands) n += command.rfind("ATD", 0) == 0;
    return n;
  };
  EXPECT_EQ(dials(first), 1);
  EXPECT_EQ(dials(second), 1);
  EXPECT_EQ(first.pages, (std::vector<ReceivedPage>{{"1001", "Disk full"}, {"1002", "Disk full"},
                                                    {"1003", "Disk full on db2"}}));
  EXPECT_EQ(second.pages, (std::vector<ReceivedPage>{{"2001", "Disk full"}}));
  EXPECT_TRUE(Kept().empty());
}

}  // namespace
}  // namespace velqo::testing
