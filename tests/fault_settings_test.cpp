// The settings store failing while the configuration dialog, opened through
// the host's Configure entry point, saves six new values over six old
// ones (the dial-up entry, user and password, the SNPP pager password, the
// SNPP login password and the WCTP security code; the TAP password between
// the last two is left empty, which is stored as an empty text): a disk that fills up or fails to sync from some file
// operation on, and each call of the store and of the password protection
// failing in turn.
// The save is reported as failed, nothing is left half-written, each value
// is either its old one or its new one, and a value that was not stored
// keeps its old one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "platform/posix/settings_store_posix.h"
#include "settings/settings.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/scoped_env.h"

namespace velqo::testing {
namespace {

using platform::posix::DecodeValue;
using platform::posix::FileSettingsStore;
using platform::posix::StoreFileOps;

struct Values {
  std::string entry, login, pass, pager_pass, login_pass, code;
  bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* out) {
  *out << '{' << v.entry << ", " << v.login << ", " << v.pass << ", " << v.pager_pass << ", " << v.login_pass << ", " << v.code
       << '}';
}

const Values kOld{"OldIsp", "old-user", "old secret", "old pager secret", "old login secret", "old code"};
const Values kNew{"NewIsp", "new-user", "new secret", "new pager secret", "new login secret", "new code"};

// A disk on which, from the Nth write (or sync) on, every write fails for
// want of room (or every sync fails).
class FailingDisk : public StoreFileOps {
 public:
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (fail_writes_from > 0 && ++writes >= fail_writes_from) return errno = ENOSPC, -1;
    return StoreFileOps::Write(fd, data, size);
  }
  int Sync(int fd) override {
    if (fail_syncs_from > 0 && ++syncs >= fail_syncs_from) return errno = EIO, -1;
    return StoreFileOps::Sync(fd);
  }
  int fail_writes_from = 0, fail_syncs_from = 0, writes = 0, syncs = 0;
};

class SettingsFaultTest : public PluginTest {
 protected:
  SettingsFaultTest() { Forget(); }
  ~SettingsFaultTest() override { Forget(); }

  static void Forget() {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
    RasPassUnreadable = false;
  }
  std::string KeyFolder() const { return dir.path() + "/config/velqo/Software/Far/Plugins/Velqo"; }

  // Configure through the entry point, the dialog saved with `values`.
  void Save(const Values& values) {
    host->ClearCalls();
    host->ClearAnswers();
    host->AnswerDialog({{{2, values.entry}, {4, values.login}, {6, values.pass}, {10, values.pager_pass}, {12, values.login_pass}, {16, values.code}},
                        {},
                        7});
    EXPECT_EQ(host->Configure(), -1);
  }
  // What a fresh load finds stored.
  static Values Stored() {
    LoadSettings();
    EXPECT_FALSE(RasPassUnreadable);
    const ProtectedSetting pager_pass = LoadProtectedSetting(kSnppPassValue);
    EXPECT_FALSE(pager_pass.unreadable);
    const ProtectedSetting login_pass = LoadProtectedSetting(kSnppLoginPassValue);
    EXPECT_FALSE(login_pass.unreadable);
    const ProtectedSetting code = LoadProtectedSetting(kWctpCodeValue);
    EXPECT_FALSE(code.unreadable);
    return {RasEntry, RasLogin, RasPass, pager_pass.text, login_pass.text, code.text};
  }
  // Every file of the key folder is a whole value: no file being written is
  // left, and each one reads back.
  void ExpectOnlyWholeValues() const {
    for (const auto& file : std::filesystem::directory_iterator(KeyFolder())) {
      const std::string name = file.path().filename();
      EXPECT_NE(name[0], '.') << name;
      const std::string content = ReadFile(file.path());
      uint32_t type = 0;
      std::vector<uint8_t> data;
      EXPECT_TRUE(DecodeValue(std::vector<uint8_t>(content.begin(), content.end()), &type, &data)) << name;
    }
  }
  // The values that are new: values before `first_old` were stored.
  static Values NewUpTo(int first_old) {
    return {first_old > 0 ? kNew.entry : kOld.entry, first_old > 1 ? kNew.login : kOld.login,
            first_old > 2 ? kNew.pass : kOld.pass, first_old > 3 ? kNew.pager_pass : kOld.pager_pass,
            first_old > 4 ? kNew.login_pass : kOld.login_pass, first_old > 5 ? kNew.code : kOld.code};
  }

  ScopedEnv config{"XDG_CONFIG_HOME", dir.path() + "/config"};
};

TEST_F(SettingsFaultTest, AFullDiskKeepsTheOldValueOfWhatCouldNotBeStored) {
  FailingDisk disk;
  FileSettingsStore store(disk);
  UsePlatform({.registry = &store});
  Save(kOld);
  ASSERT_TRUE(host->Warnings().empty());
  const struct {
    const char* what;
    int writes_from, syncs_from;
    Values stored;
  } cases[] = {
      // One write per value file; a value whose write fails keeps its old file.
      {"full from the entry's write", 1, 0, NewUpTo(0)},
      {"full from the login's write", 2, 0, NewUpTo(1)},
      {"full from the password's write", 3, 0, NewUpTo(2)},
      // Two syncs per value: its file, then the folder. A file that was not
      // synced is not put in place; one in place whose folder sync failed
      // stays, yet the save is not known to be durable and is reported.
      {"syncs fail from the entry's file", 0, 1, NewUpTo(0)},
      {"syncs fail from the entry's folder", 0, 2, NewUpTo(1)},
      {"syncs fail from the login's file", 0, 3, NewUpTo(1)},
      {"syncs fail from the login's folder", 0, 4, NewUpTo(2)},
      {"syncs fail from the password's file", 0, 5, NewUpTo(2)},
      {"syncs fail from the password's folder", 0, 6, NewUpTo(3)},
      {"full from the pager password's write", 4, 0, NewUpTo(3)},
      {"syncs fail from the pager password's file", 0, 7, NewUpTo(3)},
      {"syncs fail from the pager password's folder", 0, 8, NewUpTo(4)},
      {"full from the login password's write", 5, 0, NewUpTo(4)},
      {"syncs fail from the login password's file", 0, 9, NewUpTo(4)},
      {"syncs fail from the login password's folder", 0, 10, NewUpTo(5)},
      // The empty TAP password's write and syncs come next, then the code's.
      {"full from the WCTP code's write", 7, 0, NewUpTo(5)},
      {"syncs fail from the WCTP code's file", 0, 13, NewUpTo(5)},
      {"syncs fail from the WCTP code's folder", 0, 14, NewUpTo(6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk.fail_writes_from = disk.fail_syncs_from = disk.writes = disk.syncs = 0;
    Save(kOld);
    disk.fail_writes_from = c.writes_from;
    disk.fail_syncs_from = c.syncs_from;
    Save(kNew);
    EXPECT_EQ(host->Warnings(), std::vector<std::string>{host->Msg(MErrSaveFailed)});
    EXPECT_EQ(host->LogTexts().back(), host->ErrorLogLine(MErrSaveFailed));
    // The texts in use are the ones typed, whatever was stored.
    EXPECT_EQ((Values{RasEntry, RasLogin, RasPass, kNew.pager_pass, kNew.login_pass, kNew.code}), kNew);
    disk.fail_writes_from = disk.fail_syncs_from = 0;
    EXPECT_EQ(Stored(), c.stored);
    ExpectOnlyWholeValues();
  }
}

TEST_F(SettingsFaultTest, EachFailingCallOfTheStoreOrTheProtectionHasItsReport) {
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  Save(kOld);
  faults.plan.Clear();
  Save(kNew);  // the calls of one opening: the load, then the save
  ASSERT_TRUE(host->Warnings().empty());
  const std::vector<std::string> calls = faults.plan.calls();
  const std::vector<std::string> expected_calls = {
      "create key", "query value", "read value", "query value", "read value", "query value", "read value",
      "unprotect",  "create key",  "query value", "read value", "unprotect",  "create key",  "query value",
      "read value", "unprotect",   "create key",  "query value", "read value", "create key", "query value",
      "read value", "unprotect",
      // The mail server's TLS choice, login, password (empty: nothing to open) and certificates file.
      "create key", "query value", "read value", "create key", "query value", "read value", "create key",
      "query value", "read value", "create key", "query value", "read value",
      // The saves.
      "create key", "set value",   "create key", "set value",  "protect",
      "create key", "set value",   "protect",     "create key",  "set value",  "protect",    "create key",
      "set value",  "create key",  "set value",   "protect",     "create key", "set value",
      "create key", "set value",   "create key",  "set value",   "create key", "set value",  "create key",
      "set value"};
  ASSERT_EQ(calls, expected_calls);

  // What each failing call leads to: the report and the values stored after.
  std::map<std::string, int> seen;
  int faults_tried = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string& call = calls[i];
    const int nth = ++seen[call];
    SCOPED_TRACE(call + " #" + std::to_string(nth));
    faults.plan.Clear();
    Save(kOld);
    faults.plan.FailAt(call, nth);
    Save(kNew);
    ++faults_tried;
    ASSERT_TRUE(faults.plan.fired());
    const bool saving = i >= 35;
    std::vector<std::string> warnings;
    Values stored = kNew;
    if (!saving) {
      // A stored password that the load cannot read or open is reported
      // before the dialog; the rest of a failed load reads as not set.
      if ((call == "unprotect" && nth == 1) || (call == "read value" && nth == 3)) {
        warnings.push_back(host->Msg(MErrRasPassUnreadable));
      }
      if ((call == "unprotect" && nth == 2) || (call == "read value" && nth == 4)) {
        warnings.push_back(host->Msg(MErrSnppPassUnreadable));
      }
      if ((call == "unprotect" && nth == 3) || (call == "read value" && nth == 5)) {
        warnings.push_back(host->Msg(MErrLoginPassUnreadable));
      }
      if (call == "read value" && nth == 6) warnings.push_back(host->Msg(MErrTapPassUnreadable));
      if ((call == "unprotect" && nth == 4) || (call == "read value" && nth == 7)) {
        warnings.push_back(host->Msg(MErrWctpCodeUnreadable));
      }
      if (call == "read value" && nth == 10) warnings.push_back(host->Msg(MErrSmtpPassUnreadable));
    } else {
      warnings.push_back(host->Msg(MErrSaveFailed));
      // Which value was not stored (5, the empty TAP password, is not among
      // these, and is not protected; nor are the mail server's, 7 to 10): the
      // key is made once more for each, after the nine times of the load.
      const int protected_value = nth == 4 ? 6 : nth + 1;
      const int value = call == "protect" ? protected_value : call == "create key" ? nth - 10 : nth - 1;
      if (value == 0) stored.entry = kOld.entry;
      if (value == 1) stored.login = kOld.login;
      if (value == 2) stored.pass = kOld.pass;
      if (value == 3) stored.pager_pass = kOld.pager_pass;
      if (value == 4) stored.login_pass = kOld.login_pass;
      if (value == 6) stored.code = kOld.code;
    }
    EXPECT_EQ(host->Warnings(), warnings);
    faults.plan.Clear();
    EXPECT_EQ(Stored(), stored);
    ExpectOnlyWholeValues();
  }
  std::printf("settings faults tried: %d\n", faults_tried);
}

TEST_F(SettingsFaultTest, AnyCallThatThrowsStaysInsideConfigureAndLeavesNoPasswordInTheDialog) {
  FaultyPlatform faults(services);
  UsePlatform(faults.services());
  Save(kOld);
  faults.plan.Clear();
  Save(kNew);
  const std::vector<std::string> calls = faults.plan.calls();
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + calls[n - 1]);
    faults.plan.ThrowAtCall(static_cast<int>(n));
    Save(kNew);  // returns -1: nothing came through to the host
    EXPECT_TRUE(faults.plan.fired());
    EXPECT_STREQ(DialogItems[6].Data, "");
    EXPECT_STREQ(DialogItems[10].Data, "");
    EXPECT_STREQ(DialogItems[12].Data, "");
    EXPECT_STREQ(DialogItems[14].Data, "");
    EXPECT_STREQ(DialogItems[16].Data, "");
    EXPECT_STREQ(DialogItems[25].Data, "");  // the SMTP password
  }
}

}  // namespace
}  // namespace velqo::testing
