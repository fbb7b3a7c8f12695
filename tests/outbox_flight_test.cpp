// What the outbox keeps while pages go: a first send in flight from before
// its first byte, the record of a run that lives or ended, results that
// cannot be written, the hours of tries checked before a page goes, entries
// that can never be sent, and a listing that opens no secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/flight_record.h"
#include "outbox/outbox.h"
#include "plugin/open_plugin.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/fault_platform.h"
#include "support/outbox_pages.h"
#include "support/plugin_fixture.h"
#include "support/scoped_env.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

namespace fs = std::filesystem;

class OutboxFlightTest : public PluginTest {
 protected:
  OutboxFlightTest() { UsePlatform({.pinger = &pinger}); }

  static void Answer(ScriptServer& server) {
    server.On("QUIT", Reply::Final("221 bye\r\n"));
    server.Otherwise(Reply::Text("250 OK\r\n"));
  }

  void Run(const std::string& command) {
    host->ClearCalls();
    host->OpenFromCommandLine(command);
  }

  void Send(const std::string& ids, int port) {
    ForgetLastUsed();  // each send writes them, as the recorded one did
    Run("snpp -p " + ids + " -s 127.0.0.1 --port " + std::to_string(port) + " --timeout 200 Disk full");
  }

  std::string Folder() const { return user.path() + "/config/velqo/outbox/"; }

  std::vector<StoredEntry> Kept() {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    return OpenedEntries(outbox);
  }

  // Every file of the outbox folder with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
  }

  // How many SENDs reached the server, over all its connections.
  static int Sent(const ScriptServer& server) {
    server.WaitForClosed(server.Connections());
    int count = 0;
    for (int i = 0; i < server.Connections(); ++i) {
      const std::string received = server.Received(i);
      for (std::size_t at = received.find("SEND\r\n"); at != std::string::npos; at = received.find("SEND\r\n", at + 1)) {
        ++count;
      }
    }
    return count;
  }

  // A page kept waiting (its server was down), made to go to `port` now.
  void KeepWaiting(const std::string& id, int port) {
    Send(id, UnusedPort());
    Outbox outbox;
    ASSERT_TRUE(outbox.Open());
    for (StoredEntry& stored : OpenedEntries(outbox)) {
      if (stored.entry.pager_id != id) continue;
      stored.entry.values.PutNumber("port", port);
      ASSERT_TRUE(outbox.Update({stored.file, *outbox.Sealed(stored.entry)}));
    }
    clock.epoch += 61;
  }

  FakePinger pinger;
  ScopedEnv data_home{"XDG_DATA_HOME", user.Make("data")};
};

// A first send cut short at any call of the platform (as by a crash or a
// kill) never sends its page twice unasked, and once the page is in the
// outbox (written and synced before the first byte goes) never loses it: the
// next run of cron sends it when it surely did not go, and the user's
// --retry --all finds it delivered or sends it.
TEST_F(OutboxFlightTest, AFirstSendCutShortAnywhereNeitherLosesThePageNorSendsItTwice) {
  ScriptServer server;
  Answer(server);
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  faults.plan.Clear();
  Send("1001", server.port());
  const std::vector<std::string> calls = faults.plan.calls();
  ASSERT_EQ(Sent(server), 1);
  ASSERT_TRUE(Kept().empty());
  const std::size_t kept = std::find(calls.begin(), calls.end(), "sync folder") - calls.begin() + 1;
  ASSERT_LT(kept, std::find(calls.begin(), calls.end(), "connect") - calls.begin() + 1);
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
    const int start = Sent(server);
    faults.plan.ThrowAtCall(static_cast<int>(n));
    Send("1001", server.port());
    EXPECT_TRUE(faults.plan.fired());
    faults.plan.Clear();
    const int cut = Sent(server) - start;
    Run("outbox --retry");
    const int cron = Sent(server) - start - cut;
    EXPECT_LE(cut + cron, 1);
    Run("outbox --retry --all");
    const int all = Sent(server) - start;
    if (n > kept) {
      EXPECT_GE(all, 1) << "the page was lost";
    }
    // --all sends once more only a page that may have gone already.
    EXPECT_LE(all, cut == 1 ? 2 : 1);
    EXPECT_TRUE(Kept().empty());
  }
}

// Every page of the send is in the outbox, in flight, before the first byte
// goes: the server sees the greeting taken only once the entries are there.
TEST_F(OutboxFlightTest, EveryPageOfASendIsKeptInFlightBeforeTheFirstByte) {
  ScriptServer server;
  std::vector<std::map<std::string, std::string>> seen;
  server.Greet(Reply::Text("220 ready\r\n"));
  Answer(server);
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  // The entries are written, and the folder synced once, before the connect.
  faults.plan.Clear();
  Send("1001,1002,1003", server.port());
  const std::vector<std::string> calls = faults.plan.calls();
  const auto connect = std::find(calls.begin(), calls.end(), "connect");
  ASSERT_NE(connect, calls.end());
  EXPECT_EQ(std::count(calls.begin(), connect, "create file"), 3);
  EXPECT_EQ(std::count(calls.begin(), connect, "sync folder"), 1);
  // While SEND may reach the server, all three are marked so in the run's record, in one write.
  const auto send_mark = std::find(connect, calls.end(), "write held");
  ASSERT_NE(send_mark, calls.end());
  EXPECT_EQ(std::count(connect, calls.end(), "write held"), 1);
  // And then each page leaves the outbox, delivered.
  EXPECT_TRUE(Kept().empty());
  for (const auto& [name, content] : Files()) EXPECT_EQ(name, ".lock") << content;
}

TEST_F(OutboxFlightTest, APageThatALiveRunIsSendingIsLeftToItAndGoesOnceThatRunIsOver) {
  ScriptServer server;
  Answer(server);
  Send("1001", UnusedPort());
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  // Another run sends the page now: its record is held, the entry in flight.
  auto record = std::make_unique<FlightRecord>();
  ASSERT_TRUE(record->Start(*outbox.folder()));
  StoredEntry stored = outbox.Scan().entries.at(0);
  stored.entry.state = EntryState::kInFlight;
  stored.entry.flight = record->name();
  stored.entry.tries = 0;
  stored.entry.values.Put("port", std::to_string(server.port()));
  ASSERT_TRUE(outbox.Update(stored));
  clock.epoch += 7200;
  Run("outbox --retry --all");
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(LastRunOutput().pages.empty());
  Run("outbox --list");
  ASSERT_EQ(LastRunOutput().listing.size(), 1u);
  EXPECT_TRUE(LastRunOutput().listing[0].ends_with("  tries 0  in-flight  being sent")) << LastRunOutput().listing[0];
  // That run ended before the page went (its record never said SEND may go).
  record.reset();
  Run("outbox --list");
  EXPECT_TRUE(LastRunOutput().listing[0].ends_with("  tries 0  waiting  not sent (no connection)"))
      << LastRunOutput().listing[0];
  Run("outbox --retry");
  EXPECT_EQ(Sent(server), 1);
  EXPECT_TRUE(Kept().empty());
}

// What the disk does between a try and its result, for each way the try
// ends: the entry and the report say exactly what is on the disk, and the
// next runs send the page as often as that allows.
TEST_F(OutboxFlightTest, AResultThatCannotBeWrittenLeavesTheEntryAsTheReportSays) {
  const struct {
    const char* name;
    const char* failing;  // the folder call that fails from the result on
    bool answers_send;    // else SEND gets no answer: the page may have arrived
    const char* page;     // the server's answer to PAGE
    Fate fate;
    int plain_retry_sends;  // what the next plain --retry sends (the disk fine again)
  } cases[] = {
      {"refused for now, disk full", "replace file", true, "450 Busy\r\n", Fate::kAsBefore, 1},
      {"no reply to SEND, disk full", "replace file", false, "250 OK\r\n", Fate::kInFlight, 0},
      {"accepted, entry not removed", "remove file", true, "250 OK\r\n", Fate::kNotRemoved, 0},
  };
  // One wrapper for the whole test: the settings keep what it handed out.
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StoredEntry& stale : Kept()) fs::remove(Folder() + stale.file);
    ScriptServer server;
    server.On("PAGE", Reply::Text(c.page), 1);
    if (!c.answers_send) server.On("SEND", Reply::Never(), 1);
    Answer(server);
    KeepWaiting("1001", server.port());
    const StoredEntry before = Kept().at(0);
    const std::string before_bytes = ReadFile(Folder() + before.file);

    faults.plan.FailAt(c.failing, 1);
    Run("outbox --retry");
    ASSERT_TRUE(faults.plan.fired());
    faults.plan.Clear();
    ASSERT_EQ(LastRunOutput().pages.size(), 1u);
    const PageResult& page = LastRunOutput().pages[0];
    EXPECT_EQ(page.fate, c.fate);
    // The entry on the disk is the one from before the try.
    EXPECT_EQ(ReadFile(Folder() + before.file), before_bytes);
    if (c.fate == Fate::kNotRemoved) {
      EXPECT_EQ(page.entry_file, before.file);
      EXPECT_EQ(host->Warnings().back(), host->Msg(MErrOutboxUnwritable));
    } else {
      const std::string fate = host->Msg(c.fate == Fate::kAsBefore ? MFateAsBefore : MFateInFlight);
      EXPECT_TRUE(host->Reports().back()[1].ends_with(", " + fate)) << host->Reports().back()[1];
    }
    const int sent = Sent(server);
    clock.epoch += 3600;
    Run("outbox --retry");
    EXPECT_EQ(Sent(server) - sent, c.plain_retry_sends);
    Run("outbox --retry --all");
    EXPECT_EQ(Sent(server) - sent, 1);  // once in all: it may have arrived the first time
    EXPECT_TRUE(Kept().empty());
    clock.epoch += 3600;
  }
}

// A run that cannot do its work says so and ends as a file error; one that
// finds another run at work is no failure of its own.
TEST_F(OutboxFlightTest, ARetryThatCannotWriteTheOutboxEndsAsAFileError) {
  KeepWaiting("1001", UnusedPort());
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  const struct {
    const char* failing;
    int error;
  } cases[] = {{"open folder", MErrOutboxFolder}, {"lock folder", MErrOutboxUnwritable},
               {"create held", MErrOutboxUnwritable}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    faults.plan.FailAt(c.failing, 1);
    Run("outbox --retry");
    EXPECT_TRUE(faults.plan.fired());
    EXPECT_EQ(LastRunOutput().end, RunEnd::kFileError);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(c.error)});
    EXPECT_EQ(Kept().size(), 1u);
  }
  faults.plan.Clear();
  Outbox other;
  ASSERT_TRUE(other.Open());
  std::unique_ptr<platform::FolderLock> held;
  ASSERT_EQ(other.Lock(&held), platform::LockResult::kTaken);
  Run("outbox --retry");
  EXPECT_EQ(LastRunOutput().end, RunEnd::kDone);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrOutboxBusy)});
}

TEST_F(OutboxFlightTest, APageOlderThanItsHoursIsGivenUpBeforeItWouldGo) {
  ScriptServer server;
  server.On("SEND", Reply::Never(), 1);
  Answer(server);
  ASSERT_TRUE(SaveSetting(kRetryHoursValue, "24"));
  KeepWaiting("1001", server.port());           // waiting
  Send("1002", server.port());                  // of unknown delivery
  ASSERT_EQ(Sent(server), 1);
  clock.epoch += 24 * 3600 + 60;
  Run("outbox --retry");
  EXPECT_EQ(Sent(server), 1);  // neither goes
  EXPECT_TRUE(Kept().empty());
  ASSERT_EQ(LastRunOutput().pages.size(), 2u);
  for (const PageResult& page : LastRunOutput().pages) EXPECT_EQ(page.fate, Fate::kGivenUp) << page.pager_id;
  const std::vector<std::string> log = host->LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string(kLogClosing) + "Result for 1001: given up after 24 hours"),
            log.end());
}

TEST_F(OutboxFlightTest, AnEntryThatCanNeverBeSentIsListedAndNeverTriedNorRewritten) {
  ScriptServer server;
  Answer(server);
  KeepWaiting("1001", server.port());
  const std::string original = Kept().at(0).file;
  const std::string good = ReadFile(Folder() + original);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string port = "\nvalue.port=" + std::to_string(server.port()) + "\n";
  WriteFile(Folder() + "0000000000000001.page", replaced("\nroute=snpp\n", "\nroute=fax\n"));
  WriteFile(Folder() + "0000000000000002.page", replaced(port, "\nvalue.port=abc\n"));
  WriteFile(Folder() + "0000000000000003.page", replaced(port, "\nvalue.port=99999\n"));
  fs::remove(Folder() + original);
  const std::map<std::string, std::string> before = Files();
  Run("outbox --retry --all");
  EXPECT_EQ(server.Connections(), 0);
  std::map<std::string, std::string> after = Files();
  EXPECT_EQ(after.erase(".lock"), 1u);  // the run's lock, and nothing more of it
  EXPECT_EQ(after, before);
  EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrOutboxUnsendable)});
  Run("outbox --list");
  EXPECT_EQ(LastRunOutput().listing,
            (std::vector<std::string>{"cannot be sent 0000000000000001.page: no route fax in this build",
                                      "cannot be sent 0000000000000002.page: value port=abc is no number",
                                      "cannot be sent 0000000000000003.page: port 99999 is no port"}));
}

TEST_F(OutboxFlightTest, TheListingOpensNoSecretAndTellsAnEntrySealedUnderAnotherKey) {
  for (const char* id : {"1001", "1002", "1003"}) Send(id, UnusedPort());
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  faults.plan.Clear();
  Run("outbox --list");
  EXPECT_EQ(LastRunOutput().listing.size(), 3u);
  EXPECT_EQ(faults.plan.Count("unprotect"), 0);
  EXPECT_EQ(faults.plan.Count("protect"), 0);
  // The user's key is another now: the entries sealed under the first say so.
  const std::string key = user.path() + "/data/velqo/protection.key";
  ASSERT_TRUE(fs::exists(key)) << key;
  fs::remove(key);
  Send("1004", UnusedPort());  // sealed under a new key
  Run("outbox --list");
  const std::vector<std::string> listing = LastRunOutput().listing;
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_TRUE(listing[0].starts_with("SNPP 1004  ")) << listing[0];
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(listing[i].starts_with("cannot be sent ")) << listing[i];
    EXPECT_TRUE(listing[i].ends_with(".page: sealed with another protection key")) << listing[i];
  }
}

}  // namespace
}  // namespace velqo::testing
