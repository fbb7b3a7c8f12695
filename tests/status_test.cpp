/*
 * Checks how the plugin polls for Esc, reports errors and draws its status box. The fixture's fake
 * console supplies key events, its clock supplies the time, and its host records each box, so a
 * test sets these up, calls one function and then reads the boxes, the log and the events left
 * over.
 */
#include <gtest/gtest.h>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "status/status.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

// The plugin is opened first because the functions under test work through the host.
class StatusTest : public PluginTest {
 protected:
  StatusTest() { host->OpenFromMenu(); }
};

// Events up to and including the Esc key-down are consumed; without an Esc key-down the queue
// stays untouched for other readers.
TEST_F(StatusTest, PollEscapeOverThePendingEvents) {
  EXPECT_FALSE(PollEscape());  // nothing pending

  console.PressKey('A');
  console.PressEsc();
  EXPECT_TRUE(PollEscape());
  ASSERT_EQ(console.queue.size(), 1u);  // the Esc key-up stays
  EXPECT_FALSE(console.queue[0].key_down);

  EXPECT_FALSE(PollEscape());  // only a key-up of Esc
  EXPECT_EQ(console.queue.size(), 1u);

  console.queue.clear();
  console.PushOther();
  console.Push('A', true);
  EXPECT_FALSE(PollEscape());
  EXPECT_EQ(console.queue.size(), 2u);  // nothing removed
}

// The 40 events need three looks, with room for 16, 32 and 48. Esc is the 35th, so 35 events go
// and the last 5 stay.
TEST_F(StatusTest, PollEscapeGrowsItsRoomUntilEverythingIsSeen) {
  for (int i = 0; i < 34; ++i) console.Push('X', i % 2 == 0);
  console.Push(27, true);
  for (int i = 0; i < 5; ++i) console.Push('Y', true);
  ASSERT_EQ(console.queue.size(), 40u);
  EXPECT_TRUE(PollEscape());
  EXPECT_EQ(console.rooms, (std::vector<uint32_t>{16, 32, 48}));
  EXPECT_EQ(console.queue.size(), 5u);
}

TEST_F(StatusTest, PollEscapeTreatsAFailingConsoleAsNoKey) {
  console.PressEsc();
  console.fail = true;
  EXPECT_FALSE(PollEscape());
  console.fail = false;
  // The key-down and key-up of Esc both survive the failure.
  EXPECT_EQ(console.queue.size(), 2u);
}

TEST_F(StatusTest, ReportErrorShowsTheWarningBoxThenLogs) {
  bool logged_before_closing = false;
  clock.now = {5, 3, 14, 7, 9};
  // The hook runs while the box is open, so moving the clock here separates opening time from
  // closing time.
  host->on_call = [&](const HostCall&) {
    logged_before_closing = FileExists(host->LogPath());
    clock.now = {5, 3, 14, 9, 30};  // the user takes a while to close the box
  };
  ReportError(MErrNoMessage);
  auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->flags, FMSG_WARNING);
  EXPECT_FALSE(boxes[0]->help_given);
  EXPECT_EQ(boxes[0]->buttons, 1);
  EXPECT_EQ(boxes[0]->texts,
            (std::vector<std::string>{host->Msg(MErrorTitle), host->Msg(MErrNoMessage), host->Msg(MOkButton)}));
  EXPECT_FALSE(logged_before_closing);
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->Msg(MErrorTitle) + ": " + host->Msg(MErrNoMessage)});
  // Stamped when the box closed, not when it opened.
  EXPECT_EQ(ReadFile(host->LogPath()).substr(0, 17), "05/03  14:09:30  ");
}

// Both errors show a box, but the log gets the timeout label in place of the no-reply text, and
// nothing for Esc.
TEST_F(StatusTest, NoReplyLogsTheTimeoutTextAndEscLogsNothing) {
  ReportError(MErrNoReply);
  ReportError(MErrAborted);
  EXPECT_EQ(host->CallsOf(HostCall::kMessage).size(), 2u);
  EXPECT_EQ(host->CallsOf(HostCall::kMessage)[0]->texts[1], host->Msg(MErrNoReply));
  EXPECT_EQ(host->LogTexts(), std::vector<std::string>{host->Msg(MErrorTitle) + ": " + host->Msg(MTimeoutLabel)});
}

TEST_F(StatusTest, ShowStatusDrawsAPlainBoxWithoutButtons) {
  ShowStatus({GetMsg(MStatusTitle), "step", kDividerLine, GetMsg(MStatusBottom)});
  auto boxes = host->CallsOf(HostCall::kMessage);
  ASSERT_EQ(boxes.size(), 1u);
  // Zero flags mean no warning style, unlike ReportError's box.
  EXPECT_EQ(boxes[0]->flags, 0u);
  EXPECT_EQ(boxes[0]->buttons, 0);
  EXPECT_EQ(boxes[0]->texts,
            (std::vector<std::string>{host->Msg(MStatusTitle), "step", "\x01", host->Msg(MStatusBottom)}));
  EXPECT_FALSE(FileExists(host->LogPath()));
}

}  // namespace
}  // namespace velqo::testing
