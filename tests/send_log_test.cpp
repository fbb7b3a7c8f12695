#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host_interface/module_state.h"
#include "host_interface/msg_ids.h"
#include "host_interface/notices.h"
#include "log/log_text.h"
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
  // The day comes first, then month, hour, minute and second, as 31, 12 below shows.
  clock.now = {1, 1, 0, 0, 5};
  SendLog("");
  clock.now = {31, 12, 23, 59, 59};
  // Bytes above 127 pass through unchanged, and the inner line break starts no second stamp.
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
  // Makes the first write fail; 0 below turns that off again.
  files.fail_write_at = 1;
  SendLog("lost at write");
  files.fail_write_at = 0;
  files.fail_close = true;
  SendLog("written, close fails");
  // ReportError's own log line is missing too, as opening still failed then.
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{"written, close fails"});
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), 1u);
}

TEST_F(SendLogTest, UnwritableFolderIsNoFailureForTheSend) {
  UsePlatform({});
  // Replaces the folder that the fixture's opening worked out, so it has to come after that
  // opening.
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
  InstalledLogTest() {
    UsePlatform({.files = platform::DefaultPlatform().files});  // the Linux module's own log
    WriteFile(dir.File(platform::posix::kInstalledMarker), "installed\n");
  }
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
    EXPECT_EQ(ReadFile(folder + "/send.log"), "05/03  14:07:09  to the state folder\n");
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

// The line as each log's file holds it: the Windows log byte for byte as it
// always was, the Linux log in UTF-8 on one line.
TEST(LogLineTest, EachLogWritesTheTextAndAServersWordsInItsOwnWay) {
  using platform::LogEncoding;
  const std::string stamp = "05/03  14:07:09  ";
  const struct {
    std::string text;
    std::optional<std::string> words;  // a server's, after the text
    std::string cp866, utf8;           // after the stamp
  } cases[] = {
      {"", std::nullopt, "\r\n", "\n"},
      {"\xC3\xC4\xC4\xC4 \x8f\xe0\xa8\xa2\xa5\xe2", std::nullopt, "\xC3\xC4\xC4\xC4 \x8f\xe0\xa8\xa2\xa5\xe2\r\n",
       "\xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"},
      // Text of the plugin's own that holds a line end stays one line in UTF-8.
      {"a\r\nb", std::nullopt, "a\r\nb\r\n", "a\\r\\nb\n"},
      {"PAGE 1. Server response: ", "250 OK\r\n", "PAGE 1. Server response: 250 OK\r\r\n",
       "PAGE 1. Server response: 250 OK\n"},
      {"Reply: ", "250-first\r\n250 Gr\xc3\xbc\xc3\x9f\x65\r\n", "Reply: 250-first\\r\\n250 Gr\xc3\xbc\xc3\x9f\x65\r\r\n",
       "Reply: 250-first\\r\\n250 Gr\xc3\xbc\xc3\x9f\x65\n"},
      // Words that are no UTF-8 (here code page 866) show their bytes.
      {"Reply: ", "250 \x8f\xe0\r\n", "Reply: 250 \x8f\xe0\r\r\n", "Reply: 250 \\x8f\\xe0\n"},
      // Controls as escapes; in code page 866 the bytes 0x80 to 0x9F are letters.
      {"Reply: ", "250 \x1b[2J\xc2\x9b\n", "Reply: 250 \\x1b[2J\xc2\x9b\r\n", "Reply: 250 \\x1b[2J\\xc2\\x9b\n"},
      // The text before the words is the plugin's whatever bytes it holds.
      {"PAGE \x01\x02: ", "250 OK\r\n", "PAGE \x01\x02: 250 OK\r\r\n", "PAGE \x01\x02: 250 OK\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string_view> words =
        c.words ? std::optional<std::string_view>(*c.words) : std::optional<std::string_view>();
    EXPECT_EQ(LogLineBytes(stamp, c.text, words, LogEncoding::kCodePage866), stamp + c.cp866);
    EXPECT_EQ(LogLineBytes(stamp, c.text, words, LogEncoding::kUtf8), stamp + c.utf8);
  }
  // Text of the plugin's own after the words is written as the text before them.
  EXPECT_EQ(LogLineBytes(stamp, "R (", std::string_view("450 Gr\xc3\xbc\xc3\x9f"), LogEncoding::kUtf8, " \x8f)"),
            stamp + "R (450 Gr\xc3\xbc\xc3\x9f \xd0\x9f)\n");
  EXPECT_EQ(LogLineBytes(stamp, "R (", std::string_view("450 ok"), LogEncoding::kCodePage866, " \x8f)"),
            stamp + "R (450 ok \x8f)\r\n");
}

TEST(LogConversionTest, AnOldLogBecomesUtf8WithLfInPiecesOfAnySize) {
  const std::string old =
      "01/02  03:04:05  [SMPP] To: 1. Message: \"\x8f\xe0\xa8\xa2\xa5\xe2\" via h\r\n"
      "01/02  03:04:05  \xDA\xC4\xC4\xC4 Connecting. Server response: 220 ready\r\r\n"
      "01/02  03:04:06  \xC3\xC4\xC4\xC4 SEND. Server response: 250-a\r\n250 b\r\r\n"
      "01/02  03:04:07  utf-8 already: \xc3\xa9 and a\rCR\r\n"
      "no end";
  const std::string converted =
      "01/02  03:04:05  [SMPP] To: 1. Message: \"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\" via h\n"
      "01/02  03:04:05  \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 Connecting. Server response: 220 ready\n"
      "01/02  03:04:06  \xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 SEND. Server response: 250-a\n"
      "250 b\n"
      "01/02  03:04:07  utf-8 already: \xc3\xa9 and a\\rCR\n"
      "no end\n";
  for (std::size_t piece : {1, 2, 7, 4096}) {
    SCOPED_TRACE(piece);
    LogConversion conversion;
    std::string out;
    for (std::size_t at = 0; at < old.size(); at += piece) out += conversion.Take(old.substr(at, piece), false);
    out += conversion.Take("", true);
    EXPECT_EQ(out, converted);
  }
  // What tells an old log: its last line end, or bytes that are no UTF-8.
  EXPECT_TRUE(IsCodePage866Log(old.substr(0, 60)));
  EXPECT_TRUE(IsCodePage866Log("x\r\n"));
  EXPECT_TRUE(IsCodePage866Log("a \x8f\xe0 b\n"));
  EXPECT_FALSE(IsCodePage866Log(converted));
  EXPECT_FALSE(IsCodePage866Log(converted.substr(81)));  // a tail that begins inside a character
  EXPECT_FALSE(IsCodePage866Log(""));
}

// The Linux module's own log, on this system's files.
class Utf8LogTest : public SendLogTest {
 protected:
  Utf8LogTest() { UsePlatform({.files = platform::DefaultPlatform().files}); }

  // A log as an earlier version left it: the user's alone.
  void WriteOldLog(const std::string& content) {
    WriteFile(host->LogPath(), content);
    std::filesystem::permissions(host->LogPath(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // The boxes that said the log was converted.
  std::size_t ConvertedBoxes() const {
    std::size_t boxes = 0;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      boxes += box->texts.size() > 2 && box->texts[1] == host->Msg(MLogConverted) ? 1 : 0;
    }
    return boxes;
  }
};

TEST_F(Utf8LogTest, AnOldLogIsConvertedOnceBeforeTheFirstLineAndTheRunSaysSo) {
  WriteOldLog("01/02  03:04:05  \xC0\xC4\xC4\xC4 Result for 1: accepted\r\n");
  SendLog("\x8f\xe0\xa8\xa2\xa5\xe2");
  SendLog("again");
  EXPECT_EQ(host->ReadLog(),
            "01/02  03:04:05  \xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 Result for 1: accepted\n"
            "05/03  14:07:09  \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"
            "05/03  14:07:09  again\n");
  EXPECT_EQ(Mode(host->LogPath()), 0600);
  EXPECT_EQ(ConvertedBoxes(), 1u);
  const std::vector<const HostCall*> boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->texts, (std::vector<std::string>{host->Msg(MLogTitle), host->Msg(MLogConverted),
                                                       host->LogPath(), host->Msg(MOkButton)}));
  // Nothing but the log and its lock is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".converting-"), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(FileExists(host->LogPath() + ".lock"));
}

TEST_F(Utf8LogTest, TheViewerGetsAnOldLogConverted) {
  WriteOldLog("a \x8f\r\n");
  ViewLog();
  EXPECT_EQ(host->ReadLog(), "a \xd0\x9f\n");
  EXPECT_EQ(host->CallsOf(HostCall::kViewer).size(), 1u);
}

// The conversion and every writer take the log's lock: writers in other
// processes at the same moment as the conversion of a large old log lose
// no line, and no line of theirs is converted twice or left in code page 866.
TEST_F(Utf8LogTest, WritersAtTheMomentOfTheConversionLoseNoLine) {
  const std::string old_line = "01/02  03:04:05  \xC3\xC4\xC4\xC4 an old line of code page 866\r\n";
  std::string old;
  while (old.size() < (8u << 20)) old += old_line;
  WriteOldLog(old);
  constexpr int kWriters = 4, kLines = 50;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int n = 0; n < kLines; ++n) SendLog("writer " + std::to_string(w) + " line " + std::to_string(n));
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = ReadFile(host->LogPath());
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_FALSE(IsCodePage866Log(log));
  std::set<std::string> written;
  std::size_t old_lines = 0;
  for (std::size_t from = 0; from < log.size();) {
    const std::size_t end = log.find('\n', from);
    const std::string line = log.substr(from + 17, end - from - 17);
    if (line.rfind("writer ", 0) == 0) {
      EXPECT_TRUE(written.insert(line).second) << line;
    } else {
      EXPECT_EQ(line, "\xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 an old line of code page 866");
      ++old_lines;
    }
    from = end + 1;
  }
  EXPECT_EQ(written.size(), static_cast<std::size_t>(kWriters * kLines));
  EXPECT_EQ(old_lines * old_line.size(), old.size());
}

// A log open to others is refused (it may not be the user's own to rewrite):
// neither written nor made over.
TEST_F(Utf8LogTest, ALogThatIsNotWrittenIsNotConvertedEither) {
  WriteFile(host->LogPath(), "old \x8f\r\n");
  std::filesystem::permissions(host->LogPath(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::others_read);
  SendLog("new");
  EXPECT_EQ(host->ReadLog(), "old \x8f\r\n");
  EXPECT_EQ(ConvertedBoxes(), 0u);
}

// A log that cannot be converted now (no room for the new file, say) goes on
// in its own text, so that it never holds two; the next line tries again.
TEST_F(Utf8LogTest, AnOldLogThatCannotBeConvertedGoesOnInItsOwnText) {
  class NoRewrite : public Cp866LogFiles {
   public:
    platform::LogEncoding LogText() const override { return platform::LogEncoding::kUtf8; }
    std::unique_ptr<platform::FileLock> Lock(const std::string& path) override {
      return platform::DefaultPlatform().files->Lock(path);
    }
    bool ReadTail(const std::string& path, std::size_t size, std::string* tail) override {
      return platform::DefaultPlatform().files->ReadTail(path, size, tail);
    }
  } files;
  UsePlatform({.files = &files});
  WriteOldLog("old\r\n");
  SendLog("\x8f");
  EXPECT_EQ(host->ReadLog(), "old\r\n05/03  14:07:09  \x8f\r\n");
  EXPECT_EQ(ConvertedBoxes(), 0u);
}

}  // namespace
}  // namespace velqo::testing
