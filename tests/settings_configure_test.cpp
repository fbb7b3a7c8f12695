// The configuration dialog and the three settings, through the real store
// and protection in a per-test configuration folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "platform/posix/posix_layers.h"
#include "platform/posix/settings_store_posix.h"
#include "settings/settings.h"
#include "support/dialog_layouts.h"
#include "support/plugin_fixture.h"
#include "support/scoped_env.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

// Tests go through three layers: the dialog, driven by scripted answers; the settings held in
// global variables; and the files of the store, read and written directly by Stored() and Store().
// Both environment variables point into the test's own folder, so the real store and protection
// run without touching the user's files. The globals outlive a test, which is why they are cleared
// before and after it.
class ConfigureTest : public PluginTest {
 protected:
  ConfigureTest() { ForgetSettings(); }
  ~ConfigureTest() override { ForgetSettings(); }

  // Clears the values in memory and leaves the files alone, so that what a following
  // LoadSettings() brings back can have come from the store and nowhere else.
  static void ForgetSettings() {
    RasEntry.clear();
    RasLogin.clear();
    RasPass.clear();
    RasPassUnreadable = false;
  }
  std::string ConfigFolder() const { return dir.path() + "/config"; }
  std::string DataFolder() const { return dir.path() + "/data"; }
  // The settings key is a folder, and each value in it is a file of the same name.
  std::string KeyFolder() const { return ConfigFolder() + "/velqo/Software/Far/Plugins/Velqo"; }
  // Gives the raw line with its type word, so tests can check how a value was encoded as well as
  // what it says.
  std::string Stored(const std::string& name) const { return ReadFile(KeyFolder() + "/" + name); }
  // Writes past the settings code, for lines it would not produce itself. The folder is made first
  // because a test may store a value before any Configure() has created the key.
  void Store(const std::string& name, const std::string& line) {
    std::filesystem::create_directories(KeyFolder());
    WriteFile(KeyFolder() + "/" + name, line);
  }
  // Fills items 2, 4 and 6 and ends the dialog with the given item. Button 7 saves; the other
  // values used in these tests cancel.
  static DialogAnswer Press(int button, const std::string& entry, const std::string& login,
                            const std::string& pass) {
    return {{{2, entry}, {4, login}, {6, pass}}, {}, button};
  }
  // Configure() returns -1 whether or not the save worked, as the tests with a failing store show,
  // so success has to be judged by the files, the globals and the messages.
  void Save(const std::string& entry, const std::string& login, const std::string& pass) {
    host->AnswerDialog(Press(7, entry, login, pass));
    EXPECT_EQ(host->Configure(), -1);
  }
  // Every file under the configuration folder, with its content.
  std::map<std::string, std::string> Snapshot() const {
    // Comparing two of these maps finds a file that was added or removed as well as one that
    // changed. The configuration folder must exist, since the iterator throws on a missing one.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ConfigFolder())) {
      if (entry.is_regular_file()) files[entry.path()] = ReadFile(entry.path());
    }
    return files;
  }
  // The form an error takes in the log: the title of the error box, a colon and the message.
  std::string LogOf(int id) const { return host->Msg(MErrorTitle) + ": " + host->Msg(id); }

  // These initialisers may use dir because it belongs to the base class, which is built first.
  ScopedEnv config{"XDG_CONFIG_HOME", ConfigFolder()};
  ScopedEnv data{"XDG_DATA_HOME", DataFolder()};
};

TEST_F(ConfigureTest, FirstRunMakesTheKeyAndOpensEveryItemEmpty) {
  // An answer without texts or choices leaves the dialog as it opened, and -1 closes it without a
  // button.
  host->AnswerDialog({{}, {}, -1});
  EXPECT_EQ(host->Configure(), -1);
  ASSERT_TRUE(std::filesystem::is_directory(KeyFolder()));
  // Opening the dialog creates the key but writes no value into it.
  EXPECT_TRUE(std::filesystem::is_empty(KeyFolder()));

  auto dialogs = host->CallsOf(HostCall::kDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  ExpectOpenedAsLaidOut(*dialogs[0], ConfigLayout(), *host, "");
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
}

TEST_F(ConfigureTest, SavedSettingsComeBackAndThePasswordIsNeverInTheClear) {
  // Has a space and a byte outside ASCII, so the round trip covers more than plain letters.
  const std::string password = "pa55 w\x8Erd";
  Save("MyIsp", "user", password);
  EXPECT_EQ(RasEntry, "MyIsp");
  EXPECT_EQ(RasLogin, "user");
  EXPECT_EQ(RasPass, password);
  EXPECT_TRUE(host->CallsOf(HostCall::kMessage).empty());
  EXPECT_EQ(std::string(DialogItems[6].Data), "");  // not left in the shared array

  EXPECT_EQ(Stored("ras_entry"), "REG_SZ \"MyIsp\"\n");
  EXPECT_EQ(Stored("ras_login"), "REG_SZ \"user\"\n");
  // Searching backwards from position 0 can match there alone, so this tests that the line starts
  // with the words.
  EXPECT_EQ(Stored("ras_pass").rfind("REG_BINARY hex:", 0), 0u);
  std::string hex;
  // Sealed values are stored as hex digits, so a password that was merely encoded would escape a
  // search for its plain text. Its first letter, 'p', would appear as "70"; the loop below looks
  // for both forms.
  for (unsigned char c : password) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  for (const auto& [path, content] : Snapshot()) {
    EXPECT_EQ(content.find(password), std::string::npos) << path;
    EXPECT_EQ(content.find(hex), std::string::npos) << path;
    EXPECT_EQ(content.find("pa55"), std::string::npos) << path;
  }

  // Without this the checks below would pass on the values that Save() left in memory.
  ForgetSettings();
  LoadSettings();
  EXPECT_EQ(RasEntry, "MyIsp");
  EXPECT_EQ(RasLogin, "user");
  EXPECT_EQ(RasPass, password);
  EXPECT_FALSE(RasPassUnreadable);

  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  // opened holds the items as they stood when the dialog appeared, before the answer was applied.
  const HostCall& reopened = *host->CallsOf(HostCall::kDialog).back();
  EXPECT_EQ(std::string(reopened.opened[2].Data), "MyIsp");
  EXPECT_EQ(std::string(reopened.opened[4].Data), "user");
  EXPECT_EQ(std::string(reopened.opened[6].Data), password);
}

TEST_F(ConfigureTest, AnEmptyEntryNameIsStoredAsTheZeroByteAlone) {
  Save("MyIsp", "user", "pw");
  // The second save has to overwrite "MyIsp"; skipping an empty text would leave the old name in
  // the store.
  Save("", "user", "pw");
  EXPECT_EQ(RasEntry, "");
  EXPECT_EQ(Stored("ras_entry"), "REG_SZ \"\"\n");
  auto key = platform::Current().registry->CreateKey(kSettingsKey, platform::RegAccess::kFull);
  uint32_t type = 0, size = 0;
  // Called without a buffer, this asks for the type and size alone. The size of 1 is the closing
  // zero byte, which counts as part of the text.
  ASSERT_TRUE(key->QueryValue("ras_entry", &type, &size));
  EXPECT_EQ(type, platform::kRegSz);
  EXPECT_EQ(size, 1u);
}

TEST_F(ConfigureTest, APlainTextPasswordIsReadThenProtectedOnSave) {
  // A password stored as ordinary text is accepted when read, and the next save replaces it with a
  // sealed one.
  Store("ras_pass", "REG_SZ \"old pass\"\n");
  LoadSettings();
  EXPECT_EQ(RasPass, "old pass");
  EXPECT_FALSE(RasPassUnreadable);

  host->AnswerDialog({{}, {}, 7});  // saved as it opened
  host->Configure();
  EXPECT_EQ(Stored("ras_pass").rfind("REG_BINARY hex:", 0), 0u);
  EXPECT_EQ(Stored("ras_pass").find("old pass"), std::string::npos);
  ForgetSettings();
  LoadSettings();
  EXPECT_EQ(RasPass, "old pass");
}

TEST_F(ConfigureTest, CancellingWritesNothing) {
  Save("MyIsp", "user", "pw");
  const auto before = Snapshot();
  // 8 and 3 are items other than the save button, and -1 is a dialog closed without one. In all
  // three cases the typed texts must reach neither the files nor the globals.
  for (int press : {8, -1, 3}) {
    SCOPED_TRACE(press);
    host->AnswerDialog(Press(press, "Other", "someone", "changed"));
    EXPECT_EQ(host->Configure(), -1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(RasEntry, "MyIsp");
    EXPECT_EQ(RasLogin, "user");
    EXPECT_EQ(RasPass, "pw");
  }
}

TEST_F(ConfigureTest, ValuesOfTypesThatHoldNoTextReadAsEmpty) {
  Store("ras_entry", "REG_DWORD hex:01000000\n");
  // Hex 41 would be the letter "A" if the bytes were taken as text; the type decides, so the login
  // reads as empty.
  Store("ras_login", "REG_BINARY hex:41\n");
  LoadSettings();
  EXPECT_EQ(RasEntry, "");
  EXPECT_EQ(RasLogin, "");
  EXPECT_FALSE(RasPassUnreadable);  // no password stored: nothing lost

  // The C++ literal puts two backslashes in the file, where they stand for one, so the value reads
  // back with a single backslash and %HOME% not expanded.
  Store("ras_entry", "REG_EXPAND_SZ \"%HOME%\\\\x\"\n");  // read as it stands
  Store("ras_login", "REG_SZ \"first\\x00second\"\n");    // up to the first zero byte
  Store("ras_pass", "REG_BINARY hex:\n");                 // no data: an empty password
  LoadSettings();
  EXPECT_EQ(RasEntry, "%HOME%\\x");
  EXPECT_EQ(RasLogin, "first");
  EXPECT_EQ(RasPass, "");
  EXPECT_FALSE(RasPassUnreadable);
}

TEST_F(ConfigureTest, APasswordThatCannotBeTurnedBackIsReportedBeforeTheDialog) {
  std::string foreign;  // sealed for another user, under another key
  {
    // The protection key lies in the data folder, so another folder gives another key. The block
    // ends before Save() below, which then seals under the test's own key.
    ScopedEnv other("XDG_DATA_HOME", dir.path() + "/other-user");
    const auto line = platform::posix::EncodeValue(platform::kRegBinary, *platform::posix::Protection().Protect({'p', 'w'}));
    foreign.assign(line.begin(), line.end());
  }
  Save("MyIsp", "user", "pw");
  std::string damaged = Stored("ras_pass");
  // The last character is the line end, so size() - 2 is the final hex digit. Swapping it for
  // another digit keeps the line readable and damages the sealed data alone.
  damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == '0' ? '1' : '0';
  // Four ways to fail: altered sealed data, data sealed under another key, text that is not hex,
  // and a type that holds no password.
  const std::string cases[] = {
      damaged,
      foreign,
      "REG_BINARY hex:zz\n",
      "REG_DWORD hex:01000000\n",
  };
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored);
    Store("ras_pass", stored);
    host->ClearCalls();
    // The log is removed so that the check below sees the lines of this case alone.
    std::filesystem::remove(host->LogPath());
    host->AnswerDialog({{}, {}, -1});
    EXPECT_EQ(host->Configure(), -1);
    // Exactly two calls, in this order: the warning first, then the dialog with an empty password
    // edit.
    ASSERT_EQ(host->calls().size(), 2u);
    EXPECT_EQ(host->calls()[0].kind, HostCall::kMessage);
    EXPECT_EQ(host->calls()[0].flags, FMSG_WARNING);
    EXPECT_EQ(host->calls()[0].texts[1], host->Msg(MErrRasPassUnreadable));
    EXPECT_EQ(host->calls()[1].kind, HostCall::kDialog);
    EXPECT_EQ(std::string(host->calls()[1].opened[6].Data), "");
    EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrRasPassUnreadable)});
    EXPECT_EQ(RasPass, "");
    EXPECT_TRUE(RasPassUnreadable);
    // The failure stays with the password; the other settings are still loaded.
    EXPECT_EQ(RasEntry, "MyIsp");
  }
  Save("MyIsp", "user", "new");  // typing it again mends it
  EXPECT_FALSE(RasPassUnreadable);
  LoadSettings();
  EXPECT_EQ(RasPass, "new");
  EXPECT_FALSE(RasPassUnreadable);
}

// The row is numbered after the buttons, so items 2 to 8 keep the numbers that the other tests
// use. The password follows the rules of the dial-up one: sealed on saving, cleared from the
// shared items, and reported when it cannot be opened.
TEST_F(ConfigureTest, TheSnppLoginPasswordIsKeptSealedInItsRowBelowTheButtons) {
  constexpr int kLoginPass = 12;
  host->AnswerDialog({{{kLoginPass, "Lp9 secret"}}, {}, 7});
  host->Configure();
  EXPECT_EQ(std::string(DialogItems[kLoginPass].Data), "");  // not left in the shared array
  EXPECT_EQ(Stored(kSnppLoginPassValue).rfind("REG_BINARY hex:", 0), 0u);
  for (const auto& [path, content] : Snapshot()) EXPECT_EQ(content.find("Lp9"), std::string::npos) << path;
  // Reads the store again and opens the sealed value, which shows that the hex data really holds
  // this password.
  EXPECT_EQ(LoadProtectedSetting(kSnppLoginPassValue).text, "Lp9 secret");

  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  EXPECT_EQ(std::string(host->CallsOf(HostCall::kDialog).back()->opened[kLoginPass].Data), "Lp9 secret");

  // Emptied, it is no secret: kept as the empty text.
  host->AnswerDialog({{{kLoginPass, ""}}, {}, 7});
  host->Configure();
  EXPECT_EQ(Stored(kSnppLoginPassValue), "REG_SZ \"\"\n");

  // One that cannot be turned back is reported before the dialog opens with the edit empty.
  Store(kSnppLoginPassValue, "REG_BINARY hex:00\n");
  host->ClearCalls();
  std::filesystem::remove(host->LogPath());
  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  ASSERT_EQ(host->calls().size(), 2u);
  EXPECT_EQ(host->calls()[0].texts[1], host->Msg(MErrLoginPassUnreadable));
  EXPECT_EQ(std::string(host->calls()[1].opened[kLoginPass].Data), "");
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrLoginPassUnreadable)});
}

// A store whose renames fail, as on a folder that has become read-only.
class NoRenameOps : public platform::posix::StoreFileOps {
 public:
  // The comma sets errno first and then yields -1, the way the system call reports a failure.
  int Rename(int, const char*, const char*) override { return errno = EROFS, -1; }
};

TEST_F(ConfigureTest, AFailedSaveIsReportedAndTheTextsChangeAllTheSame) {
  Save("MyIsp", "user", "pw");
  const auto before = Snapshot();
  NoRenameOps ops;
  // The first save above went through the real store, so there are good files that the failing one
  // could spoil.
  platform::posix::FileSettingsStore faulty(ops);
  UsePlatform({.registry = &faulty});
  host->ClearCalls();
  Save("Other", "someone", "new");
  // The snapshot takes in all files, so a temporary file left behind by the failed save would show
  // here as well.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(RasEntry, "Other");
  EXPECT_EQ(RasLogin, "someone");
  // The new texts hold for the rest of the session even though none of them reached the store.
  EXPECT_EQ(RasPass, "new");
  auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->texts[1], host->Msg(MErrSaveFailed));
  EXPECT_EQ(host->calls().back().kind, HostCall::kMessage);  // after the dialog
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrSaveFailed)});
}

TEST_F(ConfigureTest, APasswordThatCannotBeProtectedIsNotStoredAtAll) {
  Save("MyIsp", "user", "pw");
  const std::string old_pass = Stored("ras_pass");
  // Five bytes of text in place of the key make protection fail while the store itself still
  // works, so the save is a partial one.
  WriteFile(DataFolder() + "/velqo/protection.key", "short");  // a damaged key
  host->ClearCalls();
  Save("Other", "someone", "new secret");
  EXPECT_EQ(Stored("ras_entry"), "REG_SZ \"Other\"\n");  // what could be stored is
  // The stored password keeps its old sealed form; it is neither emptied nor replaced by plain
  // text.
  EXPECT_EQ(Stored("ras_pass"), old_pass);
  for (const auto& [path, content] : Snapshot()) EXPECT_EQ(content.find("new secret"), std::string::npos) << path;
  // The old password cannot be opened with the damaged key either.
  EXPECT_EQ(host->LogTexts(), (Lines{LogOf(MErrRasPassUnreadable), LogOf(MErrSaveFailed)}));
}

TEST_F(ConfigureTest, AnUnsafeKeyIsRefusedWithAReportThatSaysSo) {
  Save("MyIsp", "user", "pw");
  const std::string key = DataFolder() + "/velqo/protection.key";
  const std::string old_pass = Stored("ras_pass");
  // The key's content is untouched; its permissions alone make it refused, and the message differs
  // from the one for a damaged key.
  chmod(key.c_str(), 0644);  // others can read it
  host->ClearCalls();
  Save("MyIsp", "user", "new");
  const std::vector<std::string> warnings = host->Warnings();
  EXPECT_EQ(warnings, (Lines{host->Msg(MErrKeyRefused), host->Msg(MErrKeyRefused)}));  // at opening, at saving
  EXPECT_EQ(host->LogTexts(), (Lines{LogOf(MErrKeyRefused), LogOf(MErrKeyRefused)}));
  EXPECT_EQ(Stored("ras_pass"), old_pass);
  chmod(key.c_str(), 0600);
  LoadSettings();
  // "pw" and not "new": the second save left the sealed value alone and did not replace the key,
  // so narrowing the permissions is enough to open it again.
  EXPECT_EQ(RasPass, "pw");  // the stored password was never lost
}

// The same rules as for the SNPP login password, applied to item 16.
TEST_F(ConfigureTest, TheWctpSecurityCodeIsKeptSealedInItsRowBelowTheButtons) {
  constexpr int kCodeEdit = 16;
  host->AnswerDialog({{{kCodeEdit, "c0de 9"}}, {}, 7});
  host->Configure();
  EXPECT_STREQ(DialogItems[kCodeEdit].Data, "");  // not left in the shared array
  EXPECT_EQ(Stored(kWctpCodeValue).rfind("REG_BINARY hex:", 0), 0u);
  for (const auto& [path, content] : Snapshot()) EXPECT_EQ(content.find("c0de"), std::string::npos) << path;
  EXPECT_EQ(LoadProtectedSetting(kWctpCodeValue).text, "c0de 9");

  // The next opening holds it; emptied, it is kept as the empty text.
  host->AnswerDialog({{{kCodeEdit, ""}}, {}, 7});
  host->Configure();
  // One run checks both ends: the opened items still show the code, because they were recorded
  // before the answer emptied the edit.
  EXPECT_STREQ(host->CallsOf(HostCall::kDialog).back()->opened[kCodeEdit].Data, "c0de 9");
  EXPECT_EQ(Stored(kWctpCodeValue), "REG_SZ \"\"\n");

  // One that cannot be turned back is reported before the dialog opens.
  Store(kWctpCodeValue, "REG_BINARY hex:00\n");
  host->ClearCalls();
  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrWctpCodeUnreadable)});
  // The warning must come before the dialog, so the dialog is the last call.
  ASSERT_EQ(host->calls().back().kind, HostCall::kDialog);
  EXPECT_STREQ(host->calls().back().opened[kCodeEdit].Data, "");
}

// Of these settings the password alone is sealed; the TLS choice, the login and the certificate
// file are stored as readable text.
TEST_F(ConfigureTest, TheMailServerKeepsItsTlsLoginCertificatesAndSealedPassword) {
  constexpr int kOffered = 18, kImplicit = 20, kNever = 21, kLogin = 23, kPass = 25, kCaFile = 27;
  // The choice is a group of buttons, so the answer turns the old one off as well as the new one
  // on.
  host->AnswerDialog({{{kLogin, "pager-desk"}, {kPass, "s3cret pass"}, {kCaFile, "/etc/velqo/ca.pem"}},
                      {{kOffered, 0}, {kImplicit, 1}},
                      7});
  host->Configure();
  EXPECT_STREQ(DialogItems[kPass].Data, "");  // not left in the shared array
  EXPECT_EQ(Stored(kSmtpTlsValue), "REG_SZ \"implicit\"\n");
  EXPECT_EQ(Stored(kSmtpLoginValue), "REG_SZ \"pager-desk\"\n");
  EXPECT_EQ(Stored(kSmtpCaFileValue), "REG_SZ \"/etc/velqo/ca.pem\"\n");
  EXPECT_EQ(Stored(kSmtpPassValue).rfind("REG_BINARY hex:", 0), 0u);
  for (const auto& [path, content] : Snapshot()) EXPECT_EQ(content.find("s3cret"), std::string::npos) << path;
  EXPECT_EQ(LoadProtectedSetting(kSmtpPassValue).text, "s3cret pass");
  // The stored word has to lead back to the same choice when it is read outside the dialog.
  EXPECT_EQ(StoredSmtpTls(), SmtpTls::kImplicit);

  // The next opening holds them, its one button on.
  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  const HostCall& reopened = *host->CallsOf(HostCall::kDialog).back();
  // Runs over items 18 to 21, which takes in 19, a button that has no constant here. Exactly one
  // of the group may be on.
  for (int button = kOffered; button <= kNever; ++button) {
    EXPECT_EQ(reopened.opened[button].Selected, button == kImplicit ? 1 : 0) << button;
  }
  EXPECT_STREQ(reopened.opened[kLogin].Data, "pager-desk");
  EXPECT_STREQ(reopened.opened[kPass].Data, "s3cret pass");
  EXPECT_STREQ(reopened.opened[kCaFile].Data, "/etc/velqo/ca.pem");

  // A stored choice of no known word opens as offered, as a fresh one does;
  // a password that cannot be turned back is reported before the dialog.
  Store(kSmtpTlsValue, "REG_SZ \"sometimes\"\n");
  Store(kSmtpPassValue, "REG_BINARY hex:00\n");
  host->ClearCalls();
  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  EXPECT_EQ(host->Warnings(), Lines{host->Msg(MErrSmtpPassUnreadable)});
  const HostCall& damaged = *host->CallsOf(HostCall::kDialog).back();
  EXPECT_EQ(damaged.opened[kOffered].Selected, 1);
  EXPECT_EQ(damaged.opened[kImplicit].Selected, 0);
  EXPECT_STREQ(damaged.opened[kPass].Data, "");
}

TEST_F(ConfigureTest, ErrorsBeforeAnyOpeningAreLoggedBesideTheModule) {
  // An empty PluginDir means that no earlier call has set the module's folder, so Configure() has
  // to find the place of the log by itself.
  PluginDir.clear();  // the configuration menu came first
  Store("ras_pass", "REG_BINARY hex:00\n");
  host->AnswerDialog({{}, {}, -1});
  host->Configure();
  // The line is read from the usual log, so the error was not lost for want of a folder.
  EXPECT_EQ(host->LogTexts(), Lines{LogOf(MErrRasPassUnreadable)});
}

}  // namespace
}  // namespace velqo::testing
