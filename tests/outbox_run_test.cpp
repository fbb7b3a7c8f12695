// Sending again what waits in the outbox: `outbox --retry` and `--retry
// --all` as a run without menus gives them, the menu of item 4, the lock of
// one run at a time, pages found in flight, the hours of tries, and a run cut
// short at any call of the platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox.h"
#include "plugin/open_plugin.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/fault_platform.h"
#include "support/outbox_pages.h"
#include "support/plugin_fixture.h"
#include "support/pty_port.h"
#include "support/script_server.h"
#include "support/tls_mail_server.h"

namespace velqo::testing {
namespace {

constexpr int kSend = 38;
constexpr int kOutboxItem = 4;

class OutboxRunTest : public PluginTest {
 protected:
  OutboxRunTest() { UsePlatform({.pinger = &pinger}); }

  static void Answer(ScriptServer& server) {
    server.On("QUIT", Reply::Final("221 bye\r\n"));
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  // Pages the ids through the SNPP form to 127.0.0.1:port, with the `more`
  // items filled in too.
  void SendForm(const std::string& ids, int port, const std::string& timeout = "2000",
                const std::map<int, std::string>& more = {}) {
    DialogAnswer answer;
    answer.texts = {{2, ids}, {4, "127.0.0.1"}, {6, std::to_string(port)}, {16, timeout}, {28, "Disk full"}};
    answer.texts.insert(more.begin(), more.end());
    answer.selected = {{30, 0}, {32, 0}};
    answer.press = kSend;
    host->AnswerDialog(answer);
    host->OpenFromCommandLine("snpp");
  }

  void Run(const std::string& command) {
    host->ClearCalls();
    host->OpenFromCommandLine(command);
  }

  std::vector<StoredEntry> Kept(std::vector<BadEntry>* bad = nullptr) {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    return OpenedEntries(outbox, bad);
  }

  // How often the server was paged for `id`, over all its connections.
  static int Paged(const ScriptServer& server, const std::string& id) {
    server.WaitForClosed(server.Connections());
    int count = 0;
    const std::string line = "PAGE " + id + "\r\n";
    for (int i = 0; i < server.Connections(); ++i) {
      const std::string received = server.Received(i);
      for (std::size_t at = received.find(line); at != std::string::npos; at = received.find(line, at + 1)) ++count;
    }
    return count;
  }

  FakePinger pinger;
};

TEST_F(OutboxRunTest, ARetryAfterTheServerIsFixedSendsTheRefusedPageOnceAndEmptiesTheOutbox) {
  ScriptServer server;
  server.On("PAGE 1002", Reply::Text("450 Try later\r\n"), 1);  // refused the first time only
  Answer(server);
  SendForm("1001,1002,1003", server.port());
  ASSERT_EQ(Kept().size(), 1u);

  // Not due yet: nothing goes.
  Run("outbox --retry");
  EXPECT_EQ(Paged(server, "1002"), 1);
  EXPECT_EQ(Kept().size(), 1u);
  EXPECT_TRUE(host->CallsOf(HostCall::kMenu).empty());  // a run without menus

  clock.epoch += 61;
  std::remove(host->LogPath().c_str());
  Run("outbox --retry");
  EXPECT_EQ(Paged(server, "1002"), 2);
  EXPECT_EQ(Paged(server, "1001"), 1);
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(host->Reports().empty());
  EXPECT_TRUE(host->CallsOf(HostCall::kMenu).empty());
  const std::vector<std::string> log = host->LogTexts();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "[OUTBOX] Sending again: SNPP 1002, try 2");
  EXPECT_EQ(log.back(), std::string(kLogClosing) + "Result for 1002: accepted");
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kAccepted);

  // Nothing is left to send twice.
  clock.epoch += 3600;
  Run("outbox --retry --all");
  EXPECT_EQ(Paged(server, "1002"), 2);
}

TEST_F(OutboxRunTest, APageSentWithALoginLogsInAgainAndItsPasswordStaysSealed) {
  ScriptServer server;
  server.On("PAGE 100", Reply::Text("450 Try later\r\n"), 2);
  Answer(server);
  SendForm("1001", server.port(), "2000", {{41, "alice"}, {43, "Lp9secret"}});
  SendForm("1002", server.port());
  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  const std::string folder = user.path() + "/config/velqo/outbox/";
  const std::string with_login = ReadFile(folder + kept[0].file);
  EXPECT_EQ(with_login.find("Lp9secret"), std::string::npos);
  EXPECT_NE(with_login.find("\nvalue.login=alice\n"), std::string::npos);
  EXPECT_NE(with_login.find("\nsealed.login_password="), std::string::npos);
  // A page kept before logins were known has no login values at all.
  std::string older = ReadFile(folder + kept[1].file);
  for (const char* name : {"\nvalue.login=", "\nsealed.login_password="}) {
    const std::size_t at = older.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    older.erase(at, older.find('\n', at + 1) - at);
  }
  WriteFile(folder + kept[1].file, older);

  clock.epoch += 61;
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(4));
  EXPECT_EQ(server.Received(2), "LOGI alice Lp9secret\r\nPAGE 1001\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(server.Received(3), "PAGE 1002\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  EXPECT_TRUE(Kept().empty());
  EXPECT_EQ(host->ReadLog().find("Lp9secret"), std::string::npos);
}

TEST_F(OutboxRunTest, APageKeepsItsWaitAndQueueingAndTheRetryUsesThem) {
  ScriptServer server;
  server.On("PAGE 100", Reply::Text("450 Try later\r\n"), 2);
  Answer(server);
  Run("snpp -p 1001 -s 127.0.0.1 --port " + std::to_string(server.port()) + " --wait 7 --queue Disk full");
  SendForm("1002", server.port());  // kept with neither
  const std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 2u);
  const std::string folder = user.path() + "/config/velqo/outbox/";
  const std::string queued = ReadFile(folder + kept[0].file);
  EXPECT_NE(queued.find("\nvalue.wait=7\n"), std::string::npos) << queued;
  EXPECT_NE(queued.find("\nvalue.queue=1\n"), std::string::npos) << queued;
  // A page kept before either was known has neither value.
  std::string older = ReadFile(folder + kept[1].file);
  EXPECT_NE(older.find("\nvalue.wait=0\n"), std::string::npos) << older;
  for (const char* name : {"\nvalue.wait=", "\nvalue.queue="}) {
    const std::size_t at = older.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    older.erase(at, older.find('\n', at + 1) - at);
  }
  WriteFile(folder + kept[1].file, older);

  clock.epoch += 61;
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(4));
  EXPECT_EQ(server.Received(2), "SITE JQUEUE yes\r\nPAGE 1001\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  EXPECT_EQ(server.Received(3), "PAGE 1002\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  EXPECT_TRUE(Kept().empty());
}

TEST_F(OutboxRunTest, PagesOfAServerThatWasDownAreEachDeliveredOnceWhenItIsBack) {
  const int port = UnusedPort();
  SendForm("1001,1002,1003", port);
  ASSERT_EQ(Kept().size(), 3u);
  ScriptServer server(ScriptServer::Family::kIPv4, port);
  ASSERT_TRUE(server.listening());
  Answer(server);
  clock.epoch += 61;
  Run("outbox --retry");
  for (const char* id : {"1001", "1002", "1003"}) EXPECT_EQ(Paged(server, id), 1) << id;
  // One conversation, and the pages of one message in one transaction, as they first went.
  ASSERT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Received(0), "PAGE 1001\r\nPAGE 1002\r\nPAGE 1003\r\nMESS  Disk full \r\nSEND\r\nQUIT\r\n");
  const std::vector<std::string> log = host->LogTexts();
  for (const char* id : {"1002", "1003"}) {
    // Each page's line comes before its steps.
    const auto again = std::find(log.begin(), log.end(), std::string("[OUTBOX] Sending again: SNPP ") + id + ", try 2");
    ASSERT_NE(again, log.end()) << id;
    EXPECT_TRUE((again + 1)->find(std::string("PAGE ") + id) != std::string::npos) << *(again + 1);
  }
  EXPECT_TRUE(Kept().empty());
  EXPECT_EQ(LastRunOutput().pages.size(), 3u);
}

TEST_F(OutboxRunTest, UnknownPagesGoAgainOnlyWhenAskedForAll) {
  ScriptServer server;
  server.On("SEND", Reply::Never(), 1);
  Answer(server);
  SendForm("1001", server.port(), "200");
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(Kept()[0].entry.state, EntryState::kUnknown);
  clock.epoch += 7200;
  Run("outbox --retry");
  EXPECT_EQ(Paged(server, "1001"), 1);
  EXPECT_TRUE(LastRunOutput().pages.empty());
  Run("outbox --retry --all");
  EXPECT_EQ(Paged(server, "1001"), 2);
  EXPECT_TRUE(Kept().empty());
}

TEST_F(OutboxRunTest, APageFoundInFlightIsTakenAsUnknown) {
  ScriptServer server;
  Answer(server);
  SendForm("1001", UnusedPort());
  std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  // A run that ended while it sent the page left it so.
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  kept[0].entry.state = EntryState::kInFlight;
  kept[0].entry.tries = 2;
  kept[0].entry.values.PutNumber("port", server.port());
  ASSERT_TRUE(outbox.Update({kept[0].file, *outbox.Sealed(kept[0].entry)}));

  clock.epoch += 7200;
  std::remove(host->LogPath().c_str());
  Run("outbox --retry");
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(Kept()[0].entry.state, EntryState::kUnknown);
  EXPECT_EQ(host->LogTexts()[0], "[OUTBOX] SNPP 1001 was being sent when its run ended: it may have arrived");
  // The run that found it so reports it as not delivered.
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kUnknown);
  Run("outbox --retry --all");
  EXPECT_EQ(Paged(server, "1001"), 1);
  EXPECT_TRUE(Kept().empty());
}

TEST_F(OutboxRunTest, ASecondRunFindsTheLockHeldAndSendsNothing) {
  ScriptServer server;
  Answer(server);
  SendForm("1001", UnusedPort());
  Outbox other;
  ASSERT_TRUE(other.Open());
  std::unique_ptr<platform::FolderLock> held;
  ASSERT_EQ(other.Lock(&held), platform::LockResult::kTaken);
  clock.epoch += 7200;
  Run("outbox --retry");
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrOutboxBusy)});
  EXPECT_EQ(Kept().size(), 1u);
  EXPECT_EQ(Kept()[0].entry.tries, 1);
}

TEST_F(OutboxRunTest, AFailedTryWaitsLongerAndTheLastOneGivesUp) {
  ScriptServer server;
  server.On("PAGE", Reply::Text("450 Try later\r\n"));
  Answer(server);
  const int64_t start = clock.epoch;
  SendForm("1001", server.port());
  const int64_t waits[] = {60, 300, 900, 3600, 3600};
  int64_t due = start + waits[0];
  for (int tries = 2; tries <= 5; ++tries) {
    SCOPED_TRACE(tries);
    clock.epoch = due;
    Run("outbox --retry");
    const std::vector<StoredEntry> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].entry.tries, tries);
    due = clock.epoch + waits[tries - 1];
    EXPECT_EQ(kept[0].entry.due, due);
    EXPECT_EQ(host->Reports()[0][1].substr(0, 10), "SNPP 1001:");
  }
  // One hour of tries: the next try would come after it.
  ASSERT_TRUE(SaveSetting(kRetryHoursValue, "1"));
  clock.epoch = due;
  std::remove(host->LogPath().c_str());
  Run("outbox --retry");
  EXPECT_TRUE(Kept().empty());
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_TRUE(host->Reports()[0][1].ends_with(", " + host->Msg(MFateGivenUp))) << host->Reports()[0][1];
  const std::vector<std::string> log = host->LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string(kLogClosing) + "Result for 1001: given up after 1 hours"),
            log.end());
}

TEST_F(OutboxRunTest, APermanentRefusalOnATryLeavesTheOutbox) {
  ScriptServer server;
  server.On("PAGE", Reply::Text("450 Try later\r\n"), 1);
  server.On("PAGE", Reply::Text("550 Unknown pager\r\n"));
  Answer(server);
  SendForm("1001", server.port());
  clock.epoch += 61;
  Run("outbox --retry");
  EXPECT_TRUE(Kept().empty());
  ASSERT_EQ(host->Reports().size(), 1u);
  EXPECT_TRUE(host->Reports()[0][1].ends_with(", " + host->Msg(MFateDropped)));
}

TEST_F(OutboxRunTest, DamagedAndNewerEntriesAreReportedAndKeptWhileTheRestGo) {
  ScriptServer server;
  server.On("PAGE", Reply::Text("450 Try later\r\n"), 1);
  Answer(server);
  SendForm("1001", server.port());
  const std::string folder = user.path() + "/config/velqo/outbox/";
  WriteFile(folder + "0000000000000001.page", "velqo-outbox 1\nroute=snpp\n");
  WriteFile(folder + "0000000000000002.page", "velqo-outbox 9\nroute=snpp\nend\n");
  clock.epoch += 61;
  Run("outbox --retry");
  EXPECT_EQ(host->Warnings(), (std::vector<std::string>{host->Msg(MErrOutboxDamaged), host->Msg(MErrOutboxNewer)}));
  const auto boxes = host->CallsOf(HostCall::kMessage);
  EXPECT_EQ(boxes[0]->texts.at(2), "0000000000000001.page");
  EXPECT_EQ(Paged(server, "1001"), 2);
  std::vector<BadEntry> bad;
  EXPECT_TRUE(Kept(&bad).empty());
  EXPECT_EQ(bad.size(), 2u);
  EXPECT_EQ(ReadFile(folder + "0000000000000001.page"), "velqo-outbox 1\nroute=snpp\n");
  Run("outbox --list");
  EXPECT_EQ(LastRunOutput().listing,
            (std::vector<std::string>{"damaged 0000000000000001.page", "newer 0000000000000002.page"}));
}

TEST_F(OutboxRunTest, TheListingAndWordsTheOutboxDoesNotKnow) {
  SendForm("1001,1002", UnusedPort());
  Run("outbox --list");
  // Created at 2023-11-14 22:13:20 by the fake clock, which keeps UTC.
  EXPECT_EQ(LastRunOutput().listing,
            (std::vector<std::string>{"SNPP 1001  14/11 22:13  tries 1  waiting  not sent (no connection)",
                                      "SNPP 1002  14/11 22:13  tries 1  waiting  not sent (no connection)"}));
  EXPECT_TRUE(host->calls().empty());  // nothing shown
  for (const char* words : {"outbox --retry --list", "outbox -retry", "outbox --all"}) {
    SCOPED_TRACE(words);
    Run(words);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrOutboxArgs)});
    EXPECT_TRUE(host->CallsOf(HostCall::kMenu).empty());
  }
  // The verb whole opens the outbox's menu, then the main menu; a blank after it names nothing.
  Run("Outbox");
  const auto menus = host->CallsOf(HostCall::kMenu);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0]->title, host->Msg(MOutboxTitle));
  EXPECT_EQ(menus[0]->help, "OUTBOX");
  EXPECT_EQ(menus[1]->title, "Velqo 1.2");
  Run("outbox ");
  EXPECT_EQ(host->CallsOf(HostCall::kMenu).size(), 1u);
  EXPECT_EQ(host->CallsOf(HostCall::kMenu)[0]->title, "Velqo 1.2");
}

TEST_F(OutboxRunTest, TheMenuShowsWhatWaitsAndSendsOrRemovesAChosenPage) {
  ScriptServer server;
  server.On("PAGE", Reply::Text("450 Try later\r\n"), 2);
  Answer(server);
  SendForm("1001,1002", server.port());
  ASSERT_EQ(Kept().size(), 2u);

  // The main menu's item 4; the second page is removed, the first sent again, then Esc.
  host->ClearCalls();
  host->AnswerMenu(kOutboxItem);
  host->AnswerMenu(2);
  host->AnswerButton(1);
  host->AnswerMenu(1);
  host->AnswerButton(0);
  host->OpenFromMenu();
  const auto menus = host->CallsOf(HostCall::kMenu);
  ASSERT_EQ(menus.size(), 3u);  // the main menu, the outbox twice
  const HostCall& outbox = *menus[1];
  ASSERT_EQ(outbox.menu_items.size(), 3u);
  EXPECT_EQ(std::string(outbox.menu_items[0].Text), host->Msg(MOutboxSendAll));
  const std::string first = outbox.menu_items[1].Text;
  EXPECT_EQ(first, "SNPP 1001  14/11 22:13  " + host->Msg(MOutboxTries) + " 1  " +
                       host->Msg(MOutcomeRefusedTemporary) + " (PAGE: 450 Try later)");
  EXPECT_EQ(menus[2]->menu_items.size(), 2u);  // 1002 is gone
  const auto boxes = host->CallsOf(HostCall::kMessage);
  EXPECT_EQ(boxes[0]->buttons, 3);
  EXPECT_EQ(boxes[0]->texts.at(1), std::string(outbox.menu_items[2].Text));
  // 1001 went too: the outbox says it is empty and closes.
  EXPECT_EQ(boxes.back()->texts, (std::vector<std::string>{host->Msg(MOutboxTitle), host->Msg(MOutboxEmpty),
                                                           host->Msg(MOkButton)}));
  EXPECT_EQ(Paged(server, "1001"), 2);
  EXPECT_EQ(Paged(server, "1002"), 1);
  EXPECT_TRUE(Kept().empty());
  EXPECT_EQ(LastRunOutput().pages.size(), 1u);
}

TEST_F(OutboxRunTest, AMailOverTlsWithALoginIsKeptWithItsServerSettingsAndThePasswordSealed) {
  TlsMailServer servers;
  ASSERT_TRUE(SaveSetting(kSmtpTlsValue, "required"));
  ASSERT_TRUE(SaveSetting(kSmtpLoginValue, TlsMailServer::kLogin));
  ASSERT_TRUE(SaveSecretSetting(kSmtpPassValue, TlsMailServer::kPassword));
  ASSERT_TRUE(SaveSetting(kSmtpCaFileValue, servers.TrustedFile()));
  WriteFile(servers.RefusalsFile(), "555@gate.example 451 Try again later\n556@gate.example 451 Try again later\n");
  Run("smtp -p 555,556 -s localhost --port " + std::to_string(servers.Port("starttls")) +
      " --timeout 5000 -g gate.example -f ops@example.org --mode 2 Disk full");
  ASSERT_EQ(Kept().size(), 2u);
  const PageValues kept = Kept()[0].entry.values;
  EXPECT_EQ(kept.GetNumber("tls"), static_cast<int>(SmtpTls::kRequired));
  EXPECT_EQ(kept.Get("login"), TlsMailServer::kLogin);
  EXPECT_EQ(kept.Get("ca_file"), servers.TrustedFile());
  // The password goes again with it, sealed in its file, never in the clear.
  EXPECT_EQ(kept.Get("password"), TlsMailServer::kPassword);
  for (const auto& file : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (file.is_regular_file()) {
      EXPECT_EQ(ReadFile(file.path()).find("s3cret"), std::string::npos) << file.path();
    }
  }

  // What the configuration says now is for new mails: the kept one goes as it went.
  ASSERT_TRUE(SaveSetting(kSmtpTlsValue, "never"));
  ASSERT_TRUE(SaveSetting(kSmtpLoginValue, ""));
  WriteFile(servers.RefusalsFile(), "");
  clock.epoch += 61;
  std::remove(host->LogPath().c_str());
  Run("outbox --retry");
  EXPECT_TRUE(Kept().empty());
  const std::vector<StoredMail> mails = servers.Messages();
  ASSERT_EQ(mails.size(), 2u);
  for (const StoredMail& mail : mails) {
    EXPECT_EQ(mail.login, TlsMailServer::kLogin);
    EXPECT_TRUE(mail.secured);
  }
  // Both in one conversation: one STARTTLS, one login, a MAIL for each.
  const std::vector<std::string> log = host->LogTexts();
  const auto steps = [&](const std::string& start) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.rfind(std::string(kLogInner) + start, 0) == 0; });
  };
  EXPECT_EQ(steps("STARTTLS"), 1);
  EXPECT_EQ(steps("AUTH PLAIN"), 1);
  EXPECT_EQ(steps("MAIL FROM"), 2);
}

TEST_F(OutboxRunTest, AMailRefusedForNowGoesAgainThroughTheSameConversation) {
  ScriptServer server;
  server.Greet(Reply::Text("220 mail ready\r\n"));
  server.On("RCPT", Reply::Text("451 Try again later\r\n"), 1);
  server.On("DATA", Reply::Text("354 go ahead\r\n")).QuietUntil(".");
  server.Otherwise(Reply::Text("250 OK\r\n"));
  DialogAnswer answer;
  answer.texts = {{2, "555"}, {4, "127.0.0.1"}, {6, std::to_string(server.port())}, {10, "2000"},
                  {22, "Disk full"}, {35, "gate.example"}, {37, "ops@example.org"}};
  answer.selected = {{18, 0}, {19, 1}, {24, 0}, {26, 0}};
  answer.press = 32;
  host->AnswerDialog(answer);
  host->OpenFromCommandLine("smtp");
  ASSERT_TRUE(server.WaitForClosed(1));
  ASSERT_EQ(Kept().size(), 1u);
  EXPECT_EQ(Kept()[0].entry.last.command, "RCPT");
  clock.epoch += 61;
  Run("outbox --retry");
  ASSERT_TRUE(server.WaitForClosed(2));
  // The same mail once more, a minute later: the refused RCPT ended the
  // first before DATA, and the mail keeps its Date and Message-ID, so that a
  // mail that went twice is known for one.
  const std::string first = server.Received(0);
  ASSERT_GE(first.size(), 6u);
  EXPECT_EQ(first.substr(first.size() - 6), "QUIT\r\n");
  EXPECT_EQ(server.Received(1).rfind(first.substr(0, first.size() - 6) + "DATA\r\nFrom: ops@example.org\r\n", 0),
            0u);
  EXPECT_NE(server.Received(1).find("\r\nMessage-ID: <"), std::string::npos);
  EXPECT_NE(server.Received(1).find("\r\n\r\nDisk full\r\n.\r\nQUIT\r\n"), std::string::npos);
  EXPECT_TRUE(Kept().empty());
}

TEST_F(OutboxRunTest, AModemPageThatFoundNoPortIsDialledOnceThePortIsThere) {
  // COM5 leads nowhere (never to a serial port of the machine).
  std::filesystem::create_symlink("/nonexistent/tty", DevicesFolder() + "com5");
  DialogAnswer answer;
  answer.texts = {{2, "1001"}, {4, "5551234"}, {8, "5"}, {10, "777"}};
  answer.press = 16;
  host->AnswerDialog(answer);
  host->OpenFromCommandLine("dtmf");
  ASSERT_EQ(Kept().size(), 1u);
  PtyPort pty;
  pty.LinkAs(5);
  clock.epoch += 61;
  Run("outbox --retry");
  EXPECT_EQ(pty.Drain(), "ATZ\r\nATM2\r\nATDP5551234;\r\nATDT1001;\r\nATDT#;\r\nATDT777;\r\nATDT#;\r\nATH0\r\n");
  EXPECT_TRUE(Kept().empty());
  ASSERT_EQ(LastRunOutput().pages.size(), 1u);
  EXPECT_EQ(LastRunOutput().pages[0].verdict.outcome, Outcome::kSent);
}

// A run cut short at any call of the platform (as by a crash or a kill)
// never makes a page go out twice, and never loses one: cut before the step
// after which it may have arrived (SEND), it waits, due, and the next run of
// cron sends it; cut after, the next run leaves it alone, and the user's
// --retry --all finds it delivered, or sends it.
TEST_F(OutboxRunTest, ARunCutShortAnywhereNeitherSendsAPageTwiceNorLosesIt) {
  ScriptServer server;
  Answer(server);
  const int port = UnusedPort();
  SendForm("1001", port);
  std::vector<StoredEntry> kept = Kept();
  ASSERT_EQ(kept.size(), 1u);
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  kept[0].entry.values.PutNumber("port", server.port());
  const StoredEntry original = kept[0];
  auto sent = [&] {  // how often SEND reached the server
    server.WaitForClosed(server.Connections());
    int count = 0;
    for (int i = 0; i < server.Connections(); ++i) {
      const std::string received = server.Received(i);
      for (std::size_t at = received.find("SEND\r\n"); at != std::string::npos; at = received.find("SEND\r\n", at + 1)) {
        ++count;
      }
    }
    return count;
  };

  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  clock.epoch += 61;
  ASSERT_TRUE(outbox.Update({original.file, *outbox.Sealed(original.entry)}));
  faults.plan.Clear();  // the calls of the run alone
  Run("outbox --retry");
  ASSERT_EQ(sent(), 1);
  const std::vector<std::string> calls = faults.plan.calls();
  // The mark that SEND may go, in the run's record: the last write of it before SEND.
  const std::size_t send_at = std::find(calls.rbegin(), calls.rend(), "send") - calls.rbegin();
  const std::size_t mark = calls.size() - (std::find(calls.rbegin() + send_at, calls.rend(), "write held") - calls.rbegin());
  ASSERT_LT(mark, calls.size());
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
    // The entry as it waited before the run.
    for (const StoredEntry& stale : Kept()) ASSERT_TRUE(outbox.Remove(stale.file));
    ASSERT_TRUE(outbox.Add(original.entry));
    const int start = sent();
    faults.plan.ThrowAtCall(static_cast<int>(n));
    Run("outbox --retry");
    EXPECT_TRUE(faults.plan.fired());
    faults.plan.Clear();
    const int cut = sent() - start;
    // Cut before SEND could go, the page is never taken as of unknown
    // delivery; waiting and due, it goes with the next run of cron.
    bool due = false;
    for (const StoredEntry& stored : Kept()) {
      if (n <= mark) {
        EXPECT_NE(stored.entry.state, EntryState::kUnknown);
      }
      due = n <= mark && stored.entry.state == EntryState::kWaiting && stored.entry.due <= clock.epoch;
    }
    // The next run of cron never sends a page that may have gone already.
    Run("outbox --retry");
    const int cron = sent() - start - cut;
    EXPECT_LE(cut + cron, 1);
    if (due) {
      EXPECT_EQ(cron, 1);
    }
    // Then the user asks for everything: the page is delivered, or it waits.
    Run("outbox --retry --all");
    EXPECT_GE(sent() - start, 1);
    EXPECT_TRUE(Kept().empty());
  }
}

}  // namespace
}  // namespace velqo::testing
