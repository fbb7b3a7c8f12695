/*
 * Checks the lines that SendLog appends to the log in PluginDir, and that a file failure there
 * neither stops the caller nor suppresses an error box. The fixture opens the plugin first because
 * PluginDir has to be set before a line can be placed. The test clock supplies the stamps.
 */
#include <gtest/gtest.h>

#include "common/send_log.h"
#include "common/status.h"
#include "plugin/module_state.h"
#include "plugin/msg_ids.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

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

}  // namespace
}  // namespace velqo::testing
