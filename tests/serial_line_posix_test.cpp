// The POSIX serial port opened both ways, against a real pseudo-terminal:
// the bounded read, the line settings and their return at close.
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/posix/serial_posix.h"
#include "support/pty_port.h"

namespace velqo::testing {
namespace {

using platform::LineSettings;
using platform::Parity;
using platform::PortAccess;
using platform::posix::TtyPorts;
using SteadyClock = std::chrono::steady_clock;

// The port under test is one end of the pseudo-terminal and the test holds the other: Send()
// supplies what the port reads, Drain() collects what it wrote, and Settings() shows the termios
// state. Linking the terminal as port 11 lets the real TtyPorts open it by number.
class SerialLineTest : public ::testing::Test {
 protected:
  SerialLineTest() { pty.LinkAs(11); }

  // EXPECT_NE does not stop the caller, so tests check the result again with ASSERT_NE before they
  // use the pointer.
  std::unique_ptr<platform::SerialPort> OpenBothWays() {
    auto port = ports.Open(11, PortAccess::kReadWrite);
    EXPECT_NE(port, nullptr);
    return port;
  }

  // One read; the text it took, "<failed>" when it failed.
  static std::string ReadOnce(platform::SerialPort& port, int limit_ms, std::size_t room = 64) {
    // The count starts at 99 so that a failed read which leaves it alone is told from one that
    // sets it to 0, as expected. An empty result means a read that succeeded but took nothing
    // before its limit.
    std::string buffer(room, '\0');
    std::size_t got = 99;
    if (!port.Read(buffer.data(), room, limit_ms, &got)) return got == 0 ? "<failed>" : "<failed, got set>";
    return buffer.substr(0, got);
  }

  PtyPort pty;
  TtyPorts ports;
};

TEST_F(SerialLineTest, AReadWaitsWithinItsLimitAndTakesWhatHasArrived) {
  auto port = OpenBothWays();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->ApplyLine({}));

  auto started = SteadyClock::now();
  EXPECT_EQ(ReadOnce(*port, 150), "");
  const auto waited = SteadyClock::now() - started;
  // The lower bound sits 10 ms under the 150 ms limit to allow for timer rounding; the upper one
  // is wide enough for a busy machine.
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(ReadOnce(*port, -5), "");  // a negative limit does not wait

  // Bytes pass raw: no CR to LF, no echo, control characters as they are.
  pty.Send("ID=\r\x1b[p\r\x06\r");
  started = SteadyClock::now();
  EXPECT_EQ(ReadOnce(*port, 5000), "ID=\r\x1b[p\r\x06\r");
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(1));  // it returns with the first bytes
  EXPECT_EQ(pty.Drain(), "");                                         // nothing echoed back

  pty.Send("0123456789");
  // With room for 4 of the 10 bytes, the other 6 must stay queued for the next read.
  EXPECT_EQ(ReadOnce(*port, 1000, 4), "0123");  // at most the room
  EXPECT_EQ(ReadOnce(*port, 1000), "456789");

  // The literals are split because a hex escape takes all the hex digits that follow: "\x021001"
  // would be read as a single escape.
  const std::string block = "\x02" "1001\rhello\r\x03" "1;5\r";
  std::size_t written = 0;
  EXPECT_TRUE(port->Write(block.data(), block.size(), &written));
  EXPECT_EQ(pty.Drain(), block);
}

TEST_F(SerialLineTest, AReadOfALineWhoseFarEndIsGoneFails) {
  auto port = OpenBothWays();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->ApplyLine({}));
  pty.Send("NO CARRIER\r\n");
  EXPECT_EQ(ReadOnce(*port, 1000), "NO CARRIER\r\n");
  pty.CloseFarEnd();
  const auto started = SteadyClock::now();
  // A line that is gone must give a failure, not the empty result of a quiet line, and well before
  // the 3 second limit runs out.
  EXPECT_EQ(ReadOnce(*port, 3000), "<failed>");
  EXPECT_LT(SteadyClock::now() - started, std::chrono::seconds(2));
}

TEST_F(SerialLineTest, LineSettingsAreAppliedAndTheLineGetsItsOwnBackAtClose) {
  // Taken before the first opening, as the state that each Close() has to bring back.
  const termios before = pty.Settings();
  const struct {
    LineSettings settings;
    // The expected bits are written out by hand: 7 data bits, odd parity and 2 stop bits give CS7,
    // PARENB with PARODD, and CSTOPB.
    tcflag_t framing;
    speed_t speed;
  } cases[] = {
      {{1200, 7, Parity::kEven, 1}, CS7 | PARENB, B1200},
      {{9600, 8, Parity::kNone, 1}, CS8, B9600},
      {{300, 7, Parity::kOdd, 2}, CS7 | PARENB | PARODD | CSTOPB, B300},
      {{115200, 5, Parity::kEven, 2}, CS5 | PARENB | CSTOPB, B115200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.speed);
    // A pseudo-terminal keeps 8 bits without parity whatever it is asked, so
    // the framing is checked as the bits the port asks for.
    tcflag_t framing = 0;
    ASSERT_TRUE(platform::posix::FramingFlags(c.settings, &framing));
    EXPECT_EQ(framing, c.framing);

    auto port = OpenBothWays();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplyLine(c.settings));
    const termios open = pty.Settings();
    // CLOCAL makes the line ignore the modem's carrier signal.
    EXPECT_NE(open.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&open), c.speed);
    EXPECT_EQ(cfgetispeed(&open), c.speed);
    // With ICANON a read would wait for a whole line, and with ISIG a received 0x03 would become a
    // signal instead of data.
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would turn CR into LF, IXON would swallow the flow control bytes, and ISTRIP would
    // clear the eighth bit.
    EXPECT_EQ(open.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    port->Close();
    const termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  }
}

TEST_F(SerialLineTest, SettingsThatTheLineCannotTakeAreRefused) {
  auto port = OpenBothWays();
  ASSERT_NE(port, nullptr);
  // Each row has one fault: a speed with no termios constant, 9 or 4 data bits where 5 to 8 exist,
  // 3 stop bits, and speed 0, which termios takes as a request to hang up.
  for (const LineSettings& bad : {LineSettings{1234, 7, Parity::kEven, 1}, LineSettings{1200, 9, Parity::kEven, 1},
                                  LineSettings{1200, 4, Parity::kNone, 1}, LineSettings{1200, 8, Parity::kNone, 3},
                                  LineSettings{0, 8, Parity::kNone, 1}}) {
    SCOPED_TRACE(bad.speed);
    EXPECT_FALSE(port->ApplyLine(bad));
  }
}

TEST_F(SerialLineTest, APortOpenedForWritingOnlyIsNeitherReadNorSet) {
  const termios before = pty.Settings();
  auto port = ports.Open(11, PortAccess::kWriteOnly);
  ASSERT_NE(port, nullptr);
  // Bytes are already waiting, so the failed read below comes from the access mode and not from an
  // empty line.
  pty.Send("OK\r\n");
  EXPECT_EQ(ReadOnce(*port, 100), "<failed>");
  EXPECT_FALSE(port->ApplyLine({}));
  EXPECT_EQ(pty.Settings().c_cflag, before.c_cflag);
  EXPECT_EQ(pty.Settings().c_lflag, before.c_lflag);
  port->Close();
  EXPECT_EQ(ReadOnce(*port, 100), "<failed>");
}

}  // namespace
}  // namespace velqo::testing
