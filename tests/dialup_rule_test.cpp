// The dial-up rule of the network forms and the operations under it, over a
// stand-in dial service and ping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialup/dialup.h"
#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "settings/settings.h"
#include "support/fake_dialup.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

// Each test sets the Ras settings and the fakes' knobs, calls the rule, then compares the host's
// whole call list, the log and what the fake dialer was asked. The Ras settings are globals shared
// with the code under test, so the constructor gives them working values and the destructor puts
// them back to empty for later tests in the same process.
class DialUpTest : public PluginTest {
 protected:
  DialUpTest() {
    UsePlatform({.remote_access = &dialer, .pinger = &pinger});
    host->OpenFromMenu();
    // Opening from the menu may leave calls behind; without this, tests that expect an empty or
    // exact call list would see them.
    host->ClearCalls();
    RasEntry = "MyIsp";
    RasLogin = "user";
    RasPass = "secret";
    RasPassUnreadable = false;
    dialer.entries = {"Office", "MyIsp"};
  }
  ~DialUpTest() override {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
    RasPassUnreadable = false;
  }

  // What the host was asked to do, in order: "save", "restore", "status N"
  // for a plain box and "error N" for a warning box, N its text's number,
  // with " +way out" when its line under the text says how to do without
  // dial-up or set it up.
  std::vector<std::string> Screen() const {
    std::vector<std::string> out;
    for (const HostCall& call : host->calls()) {
      if (call.kind == HostCall::kSaveScreen) out.push_back("save");
      if (call.kind == HostCall::kRestoreScreen) out.push_back("restore");
      if (call.kind != HostCall::kMessage) continue;
      // Just a flags value of exactly FMSG_WARNING makes an "error"; a message with other flags
      // reads as "status".
      std::string what = call.flags == FMSG_WARNING ? "error " : "status ";
      // The box's second text is looked up among the messages and the lowest matching id wins. A
      // text that matches none leaves the word without a number, so the comparison in the test
      // fails visibly.
      for (int id = 0; id < kMsgCount; ++id) {
        if (call.texts.size() > 1 && call.texts[1] == host->Msg(id)) {
          what += std::to_string(id);
          break;
        }
      }
      // The hint is the third text and counts only when at least one more text follows it.
      if (call.texts.size() > 3 && call.texts[2] == host->Msg(MDetailDialUp) + "velqo --configure") what += " +way out";
      out.push_back(what);
    }
    return out;
  }

  std::string LogOf(int id) const { return host->Msg(MErrorTitle) + ": " + host->Msg(id); }

  FakeRemoteAccess dialer;
  FakePinger pinger;
};

using Lines = std::vector<std::string>;

TEST_F(DialUpTest, CheckBoxOffCallsNothing) {
  EXPECT_TRUE(EnsureDialUp(false));
  // Not even the connection count is asked for when the box is unticked.
  EXPECT_EQ(dialer.counts + dialer.lists, 0);
  EXPECT_TRUE(dialer.dials.empty());
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(DialUpTest, AnyActiveConnectionMeansNoDialAndNoBox) {
  dialer.connections = 1;
  // An empty entry would otherwise end in error 23, so passing here shows that the connection
  // check comes first.
  RasEntry.clear();  // not even looked at
  EXPECT_TRUE(EnsureDialUp(true));
  EXPECT_TRUE(dialer.dials.empty());
  EXPECT_TRUE(host->calls().empty());
}

TEST_F(DialUpTest, DialsUnderTheDialUpBoxAndTheSecondSendFindsTheConnection) {
  std::vector<std::string> during_dial;
  // The screen is sampled from inside the dial: the status box is already up and the restore has
  // not happened yet.
  dialer.on_dial = [&](const platform::DialParams&) { during_dial = Screen(); };
  EXPECT_TRUE(EnsureDialUp(true));
  EXPECT_EQ(during_dial, (Lines{"save", "status 55"}));
  EXPECT_EQ(Screen(), (Lines{"save", "status 55", "restore"}));
  const HostCall& box = *host->CallsOf(HostCall::kMessage)[0];
  EXPECT_EQ(box.texts, (Lines{host->Msg(MErrorTitle), host->Msg(MDialingLine)}));
  EXPECT_EQ(box.buttons, 0);
  ASSERT_EQ(dialer.dials.size(), 1u);
  EXPECT_EQ(dialer.dials[0].entry, "MyIsp");
  EXPECT_EQ(dialer.dials[0].user, "user");
  EXPECT_EQ(dialer.dials[0].password, "secret");
  EXPECT_TRUE(dialer.hang_ups.empty());
  EXPECT_EQ(host->OpenScreens(), 0);

  // The test leaves the fake's connection count alone, so this call succeeds without a second dial
  // because of the connection the first one left.
  EXPECT_TRUE(EnsureDialUp(true));
  EXPECT_EQ(dialer.dials.size(), 1u);
}

TEST_F(DialUpTest, EntryNamesIgnoreTheCaseOfLatinLettersOnly) {
  RasEntry = "MYISP";
  EXPECT_TRUE(EntryExists("MYISP"));
  EXPECT_TRUE(EnsureDialUp(true));
  ASSERT_EQ(dialer.dials.size(), 1u);
  // The match ignores case but the name is handed on unchanged; finding the phonebook's own
  // spelling is left to the dialer, as PppDialer does when it turns MYISP into MyIsp.
  EXPECT_EQ(dialer.dials[0].entry, "MYISP");  // as the setting holds it

  dialer.entries = {"\x8F\xE0\xAE\xA2"};      // CP866 capitals "Пров"
  // A trailing blank makes a different name; nothing is trimmed before comparing.
  EXPECT_FALSE(EntryExists("\x8F\xE0\xAE\xA2\x20"));
  // 0x8F and 0xAF differ by 0x20, just as Latin capitals and small letters do, so folding every
  // byte that way would wrongly match here.
  EXPECT_FALSE(EntryExists("\xAF\xE0\xAE\xA2"));  // first letter in lower case
  EXPECT_TRUE(EntryExists("\x8F\xE0\xAE\xA2"));
  EXPECT_FALSE(EntryExists(""));
}

TEST_F(DialUpTest, MoreThanAHundredEntriesAreAllSeen) {
  dialer.entries.clear();
  for (int i = 0; i < 150; ++i) dialer.entries.push_back("entry" + std::to_string(i));
  EXPECT_TRUE(EntryExists("entry149"));
  EXPECT_TRUE(EntryExists("Entry0"));
  EXPECT_FALSE(EntryExists("entry150"));
}

TEST_F(DialUpTest, MissingEntryShowsItsBoxUnderTheDialUpBoxThenTheDialUpError) {
  RasEntry = "Elsewhere";
  EXPECT_FALSE(EnsureDialUp(true));
  // Two boxes for one failure: the cause appears while the screen is saved, the general dial-up
  // error after the restore. The log keeps the same order.
  EXPECT_EQ(Screen(), (Lines{"save", "status 55", "error 59 +way out", "restore", "error 58 +way out"}));
  EXPECT_TRUE(dialer.dials.empty());
  EXPECT_EQ(host->LogTexts(), (Lines{LogOf(MErrNoEntry), LogOf(MErrDialUp)}));
}

TEST_F(DialUpTest, APhonebookThatCannotBeListedHoldsNoEntry) {
  // A listing failure has no message of its own; the user sees the same boxes as for a missing
  // entry.
  dialer.list_fails = true;
  EXPECT_FALSE(EnsureDialUp(true));
  EXPECT_EQ(Screen(), (Lines{"save", "status 55", "error 59 +way out", "restore", "error 58 +way out"}));
  EXPECT_TRUE(dialer.dials.empty());
}

TEST_F(DialUpTest, FailedDialIsHungUpAndReported) {
  dialer.dial_result = 651;
  dialer.dial_handle = 42;
  EXPECT_FALSE(EnsureDialUp(true));
  // A failed dial can still hold a handle, so the rule must pass it to the hang-up or the link
  // would stay half open.
  EXPECT_EQ(dialer.hang_ups, std::vector<platform::DialHandle>{42});
  EXPECT_EQ(Screen(), (Lines{"save", "status 55", "restore", "error 58 +way out"}));
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrDialUp)});

  dialer.dial_handle = 0;  // a dial that failed before it produced a handle
  EXPECT_FALSE(DialUp("MyIsp"));
  // Handle 0 is passed on too, so a dial service has to accept it as nothing to hang up.
  EXPECT_EQ(dialer.hang_ups, (std::vector<platform::DialHandle>{42, 0}));
}

TEST_F(DialUpTest, NoEntryConfiguredIsReportedWithoutSavingTheScreen) {
  RasEntry.clear();
  EXPECT_FALSE(EnsureDialUp(true));
  EXPECT_EQ(Screen(), Lines{"error 23 +way out"});
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrNoRasEntry)});
  // The empty name is caught before the phonebook is listed, and the general dial-up error does
  // not follow.
  EXPECT_EQ(dialer.lists, 0);
}

TEST_F(DialUpTest, ConnectionsThatCannotBeListedCountAsNone) {
  dialer.connections = 3;
  // The failure outweighs the count of 3: the rule dials rather than assume a link it could not
  // confirm.
  dialer.count_fails = true;
  EXPECT_FALSE(IsConnected());
  EXPECT_TRUE(EnsureDialUp(true));
  EXPECT_EQ(dialer.dials.size(), 1u);
}

TEST_F(DialUpTest, UserNameOrPasswordTooLongForTheDialServiceIsRefused) {
  // The limit is inclusive and applies to each text by itself: with 256, a login and password of
  // 256 each still dial, while 257 in either one is refused.
  struct Case {
    size_t longest, login, pass;
    bool dials;
  } cases[] = {{256, 256, 256, true}, {256, 257, 1, false}, {256, 1, 257, false},
               {256, 511, 511, false}, {255, 255, 0, true}, {255, 0, 256, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.longest) + ": " + std::to_string(c.login) + "/" + std::to_string(c.pass));
    dialer.longest_text = c.longest;
    dialer.dials.clear();
    // A dial that succeeded in an earlier case leaves a connection, and the rule would then return
    // true without dialling.
    dialer.connections = 0;
    host->ClearCalls();
    RasLogin.assign(c.login, 'u');
    RasPass.assign(c.pass, 'p');
    EXPECT_EQ(EnsureDialUp(true), c.dials);
    EXPECT_EQ(dialer.dials.size(), c.dials ? 1u : 0u);
    if (!c.dials) {
      // One box even when both texts are too long, as with 511 and 511.
      EXPECT_EQ(Screen(), (Lines{"save", "status 55", "error 71", "restore", "error 58 +way out"}));
    }
  }
}

TEST_F(DialUpTest, AStoredPasswordThatCouldNotBeReadIsNotDialledWith) {
  RasPass.clear();
  // An empty password alone is allowed, as the 255/0 case above shows, so this flag is what tells
  // a lost password from one never set.
  RasPassUnreadable = true;
  EXPECT_FALSE(EnsureDialUp(true));
  EXPECT_TRUE(dialer.dials.empty());
  EXPECT_EQ(Screen(), (Lines{"save", "status 55", "error 75", "restore", "error 58 +way out"}));
  EXPECT_EQ(host->LogTexts(), (Lines{LogOf(MErrRasPassUnreadable), LogOf(MErrDialUp)}));
}

TEST_F(DialUpTest, PingResults) {
  pinger.result = platform::PingResult::kReply;
  EXPECT_TRUE(PingHost("10.0.0.1"));
  pinger.result = platform::PingResult::kNoReply;
  EXPECT_FALSE(PingHost("pager.example.invalid"));
  EXPECT_TRUE(host->calls().empty());  // a missing answer is the form's to report
  EXPECT_EQ(pinger.hosts, (Lines{"10.0.0.1", "pager.example.invalid"}));
  EXPECT_EQ(pinger.timeouts, (std::vector<int>{2000, 2000}));
}

TEST_F(DialUpTest, APingThatCannotBeSetUpIsReported) {
  // The result is false just as for no reply, so the box and log line are the only sign that no
  // ping took place.
  pinger.result = platform::PingResult::kSetupFailed;
  EXPECT_FALSE(PingHost("127.0.0.1"));
  EXPECT_EQ(Screen(), Lines{"error 74"});
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrPingSetup)});
}

}  // namespace
}  // namespace velqo::testing
