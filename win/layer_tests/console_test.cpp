// Console input: keys queued with WriteConsoleInputA when the test runs in a
// console (under a terminal), failures when the input is redirected.
#include <windows.h>
#include <gtest/gtest.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// Exercises the console input layer against the real standard input of the process. InputIsConsole
// picks which test runs, since GetConsoleMode fails on a handle that is no console: one test
// covers redirected input and the other a terminal, and the one that does not fit skips itself.
// Queue feeds raw key events through the Windows API, so the layer is checked against input it did
// not produce.
bool InputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != FALSE;
}

// ASSERT_TRUE leaves only this helper when it fails; the calling test runs on and then fails at
// its count of events.
void Queue(WORD key, bool down) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = key;
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &event, 1, &written));
}

TEST(Win32Console, RedirectedInputCannotBeRead) {
  if (InputIsConsole()) GTEST_SKIP() << "the input is a console here";
  InputRecord records[4];
  // Starts at a value other than zero, so the check below proves that a failed Peek resets the
  // count.
  uint32_t count = 7;
  EXPECT_FALSE(Console().Peek(records, 4, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(Console().Read(records, 1, &count));
}

TEST(Win32Console, PeeksWithoutRemovingAndReadsInOrder) {
  if (!InputIsConsole()) GTEST_SKIP() << "the input is not a console (run under a terminal)";
  // Events already waiting in the terminal would upset the exact count of four.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  Queue('A', true);
  Queue('A', false);
  Queue(VK_ESCAPE, true);
  Queue(VK_ESCAPE, false);

  InputRecord records[16];
  uint32_t count = 0;
  ASSERT_TRUE(Console().Peek(records, 16, &count));
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(records[0].event_type, kKeyEvent);
  EXPECT_TRUE(records[0].key_down);
  EXPECT_EQ(records[0].virtual_key, 'A');
  EXPECT_FALSE(records[1].key_down);
  // 27 is the value of VK_ESCAPE.
  EXPECT_EQ(records[2].virtual_key, 27);
  EXPECT_TRUE(records[2].key_down);

  // A peek with less room gives the oldest events only.
  ASSERT_TRUE(Console().Peek(records, 2, &count));
  EXPECT_EQ(count, 2u);

  // Reading three of the four events leaves just the release of Escape.
  ASSERT_TRUE(Console().Read(records, 3, &count));
  EXPECT_EQ(count, 3u);
  ASSERT_TRUE(Console().Peek(records, 16, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].virtual_key, 27);
  EXPECT_FALSE(records[0].key_down);
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  ASSERT_TRUE(Console().Peek(records, 16, &count));
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace velqo::platform::win32
