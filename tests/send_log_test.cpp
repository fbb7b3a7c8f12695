#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/notices.h"
#include "log/send_log.h"
#include "platform/posix/posix_layers.h"
#include "status/status.h"
#include "support/fault_platform.h"
#include "support/plugin_fixture.h"
#include "support/scoped_env.h"

namespace velqo::testing {
namespace {

int Mode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class SendLogTest : public PluginTest {
 protected:
  SendLogTest() { host->OpenFromMenu(); }  // works out PluginDir
};

TEST_F(SendLogTest, FirstLineCreatesTheLogWithOneStampedLine) {
  ASSERT_FALSE(FileExists(host->LogPath()));
  SendLog("hello");
  EXPECT_EQ(host->ReadLog(), "05/03  14:07:09  hello\r\n");
}

TEST_F(SendLogTest, StampsPadEveryNumberToTwoDigits) {
  clock.now = {1, 1, 0, 0, 5};
  SendLog("");
  clock.now = {31, 12, 23, 59, 59};
  SendLog("\xDA\xC4\xC4\xC4 reply\r\n2nd");
  EXPECT_EQ(host->ReadLog(),
            "01/01  00:00:05  \r\n"
            "31/12  23:59:59  \xDA\xC4\xC4\xC4 reply\r\n2nd\r\n");
}

TEST_F(SendLogTest, AppendsToAnExistingLogAndRecreatesARemovedOne) {
  WriteFile(host->LogPath(), "old line\r\n");
  ::chmod(host->LogPath().c_str(), 0600);
  SendLog("new");
  EXPECT_EQ(host->ReadLog(), "old line\r\n05/03  14:07:09  new\r\n");
  std::remove(host->LogPath().c_str());
  SendLog("again");
  EXPECT_EQ(host->ReadLog(), "05/03  14:07:09  again\r\n");
}

TEST_F(SendLogTest, FailuresLoseTheLineButNeverStopTheCaller) {
  FaultyFiles files;
  UsePlatform({.files = &files});
  files.fail_open = true;
  SendLog("lost at open");
  ReportError(MErrNoMessage);  // the box is still shown
  files.fail_open = false;
  files.fail_write_at = 1;
  SendLog("lost at write");
  files.fail_write_at = 0;
  files.fail_close = true;
  SendLog("written, close fails");
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{"written, close fails"});
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), 1u);
}

TEST_F(SendLogTest, UnwritableFolderIsNoFailureForTheSend) {
  UsePlatform({});
  velqo::PluginDir = dir.path() + "/missing/folder/";
  SendLog("nowhere");
  ReportError(MErrNoMessage);
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), 1u);
}

std::vector<std::string> Notices;
void KeepNotice(const char* text) { Notices.emplace_back(text); }

// A log planted by someone else, or one that others may read, gets nothing:
// the run says so once, and its send goes on.
TEST_F(SendLogTest, ALogThatIsALinkSomeoneElsesOrOpenToOthersIsNotWritten) {
  const std::string target = dir.File("elsewhere.txt");
  const struct {
    const char* name;
    std::function<void(const std::string& log)> plant;
    std::string why;
  } cases[] = {
      {"a symbolic link", [&](const std::string& log) { ::symlink(target.c_str(), log.c_str()); },
       "is a symbolic link"},
      // Said once already: the notice is not repeated.
      {"a link to nothing yet", [&](const std::string& log) { ::symlink(dir.File("nothing").c_str(), log.c_str()); },
       ""},
      {"open to group and others", [](const std::string& log) {
         WriteFile(log, "");
         ::chmod(log.c_str(), 0644);
       },
       "is open to group or others (mode 0644)"},
      {"a pipe", [](const std::string& log) { ::mkfifo(log.c_str(), 0600); }, ""},
      {"someone else's (as root: only root gives a file away)", [](const std::string& log) {
         WriteFile(log, "");
         ::chmod(log.c_str(), 0600);
         ::chown(log.c_str(), 65534, 65534);
       },
       "belongs to another user"},
  };
  SetNoticeSink(KeepNotice);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.why == "belongs to another user" && ::geteuid() != 0) continue;
    std::remove(host->LogPath().c_str());
    WriteFile(target, "theirs\n");
    Notices.clear();
    c.plant(host->LogPath());
    SendLog("first");
    SendLog("second");
    EXPECT_EQ(ReadFile(target), "theirs\n");
    EXPECT_FALSE(FileExists(dir.File("nothing")));
    if (c.why.empty()) {
      EXPECT_TRUE(Notices.empty());
    } else {
      EXPECT_EQ(Notices, std::vector<std::string>{"the send log " + host->LogPath() + " " + c.why +
                                                  ": it is not written"});
    }
    struct stat info {};
    ASSERT_EQ(::lstat(host->LogPath().c_str(), &info), 0);
    if (S_ISREG(info.st_mode)) EXPECT_EQ(info.st_size, 0);
  }
  SetNoticeSink(nullptr);
  std::remove(host->LogPath().c_str());
  const mode_t umask_before = ::umask(0);
  SendLog("made anew");
  ::umask(umask_before);
  EXPECT_EQ(Mode(host->LogPath()), 0600);  // whatever the umask
}

// A module installed for everyone has a marker beside it, and logs to the
// user's state folder instead of its own folder. The module folder here can be
// written (the tests may run as root), which must not change the decision.
class InstalledLogTest : public PluginTest {
 protected:
  InstalledLogTest() { WriteFile(dir.File(platform::posix::kInstalledMarker), "installed\n"); }
};

TEST_F(InstalledLogTest, LogsAndViewsInTheStateFolderWhateverTheModuleFolderAllows) {
  TempDir home;
  const struct {
    const char* state;     // XDG_STATE_HOME; null: unset
    std::string expected;  // the log's folder
  } cases[] = {
      {"/given/state", "/given/state/velqo"},
      {"/given/state/", "/given/state/velqo"},
      {nullptr, "/.local/state/velqo"},
      {"relative/state", "/.local/state/velqo"},  // not absolute: ignored
      {"", "/.local/state/velqo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state != nullptr ? c.state : "(unset)");
    const std::string root = home.Make(std::to_string(&c - cases));
    ScopedEnv home_env("HOME", root);
    std::string state = c.state != nullptr ? c.state : "";
    if (!state.empty() && state[0] == '/') state = root + state;  // inside this case's home
    ScopedEnv state_env("XDG_STATE_HOME", state);
    if (c.state == nullptr) unsetenv("XDG_STATE_HOME");
    const std::string folder = root + c.expected;

    host->ClearCalls();
    host->OpenFromCommandLine("logfile");
    SendLog("to the state folder");
    EXPECT_EQ(ReadFile(folder + "/send.log"), "05/03  14:07:09  to the state folder\r\n");
    EXPECT_EQ(Mode(folder + "/send.log"), 0600);
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_FALSE(FileExists(host->LogPath()));
    auto viewers = host->CallsOf(HostCall::kViewer);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0]->path, folder + "/send.log");
  }
}

TEST_F(InstalledLogTest, AStateFolderThatCannotBeMadeLosesTheLineAndShowsNoViewer) {
  WriteFile(dir.File("not-a-folder"), "");
  ScopedEnv state("XDG_STATE_HOME", dir.File("not-a-folder"));
  host->OpenFromCommandLine("logfile");
  SendLog("lost");
  ReportError(MErrNoMessage);
  EXPECT_TRUE(host->CallsOf(HostCall::kViewer).empty());
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), 1u);
  EXPECT_FALSE(FileExists(host->LogPath()));
}

TEST_F(SendLogTest, AModuleWithoutTheMarkerKeepsItsLogBesideItself) {
  // A marker of the wrong kind is no marker.
  std::filesystem::create_directory(dir.File(platform::posix::kInstalledMarker));
  SendLog("beside");
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{"beside"});
  EXPECT_EQ(Mode(host->LogPath()), 0600);
}

}  // namespace
}  // namespace velqo::testing
