/*
 * Checks that terminal bytes turn into key events and that the Esc check takes no more input than
 * it should. The decoder is fed strings directly, first as finished input and then in pieces. The
 * TerminalInput cases read the slave side of a pty while the test types into the master, or a pipe
 * where failure is expected. The last helper forks a child that runs PollEscape on a pty of its
 * own and reports back through a pipe. After typing, the pty cases sleep 20 ms so that the bytes
 * can reach the slave first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/console_posix.h"
#include "platform/posix/key_decoder.h"
#include "status/status.h"

namespace velqo::platform::posix {
namespace {

// Decoding again does not clear earlier events, so a test that decodes in steps must expect the
// earlier keys in the result too.
std::vector<uint16_t> Keys(KeyDecoder& decoder) {
  std::vector<uint16_t> keys;
  for (const InputRecord& r : decoder.events()) {
    EXPECT_EQ(r.event_type, kKeyEvent);
    EXPECT_TRUE(r.key_down);
    keys.push_back(r.virtual_key);
  }
  return keys;
}

constexpr uint16_t kOther = KeyDecoder::kOtherKey;

TEST(KeyDecoderTest, BytesBecomeKeyDownEvents) {
  // A letter is reported by its capital, so "a" gives 'A'. Esc directly followed by "x" is one
  // other key, while Esc followed by Esc is two presses.
  const struct {
    const char* bytes;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"a", {'A'}},
      {"\x1b", {27}},
      {"x\x1b", {'X', 27}},
      {"\x1b[A", {kOther}},
      {"\x1b[15~", {kOther}},
      {"\x1bOP", {kOther}},
      {"\x1b\x1b", {27, 27}},
      {"\x1bx", {kOther}},
      {"\x1b[Aq\x1b", {kOther, 'Q', 27}},
      {"\r", {13}},
      // Esc with Shift, Ctrl or Alt, from terminals that tell modifiers apart, is Esc.
      {"\x1b[27;2;27~", {27}},
      {"\x1b[27;5;27~a", {27, 'A'}},
      {"\x1b[27u", {27}},
      {"\x1b[27;3u", {27}},
      {"\x1b[27;2:1u", {27}},
      {"\x1b[27;2:3u", {kOther}},  // its release
      {"\x1b[27;;27~", {kOther}},
      {"\x1b[27;2;13~", {kOther}},  // Shift+Enter
      {"\x1b[13;2u", {kOther}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    KeyDecoder decoder;
    decoder.Feed(c.bytes);
    // Passing true says that no more bytes will come, so a lone Esc at the end is settled as key
    // 27 and nothing stays pending.
    decoder.Decode(true);
    EXPECT_EQ(Keys(decoder), c.keys);
    EXPECT_FALSE(decoder.HasPending());
  }
}

TEST(KeyDecoderTest, AnEscAtTheEndWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  decoder.Feed("a\x1b");
  decoder.Decode(false);
  EXPECT_EQ(Keys(decoder), std::vector<uint16_t>{'A'});
  EXPECT_TRUE(decoder.HasPending());
  // These bytes join the Esc held back above: ESC [ B is one key, so kOther is added once and no
  // 27 appears.
  decoder.Feed("[B");
  decoder.Decode(false);
  EXPECT_EQ(Keys(decoder), (std::vector<uint16_t>{'A', kOther}));
  decoder.Feed("\x1b[1;");
  decoder.Decode(false);
  EXPECT_TRUE(decoder.HasPending());
  decoder.Decode(true);  // nothing more came: a cut-off sequence is not Esc
  EXPECT_EQ(Keys(decoder), (std::vector<uint16_t>{'A', kOther, kOther}));
}

class TerminalInputTest : public ::testing::Test {
 protected:
  // The terminal in raw mode, as a full-screen host keeps it: bytes arrive as typed.
  void SetUp() override {
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // The assertion returns from Type() only; the calling test goes on, though it is marked as
  // failed.
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  int master_ = -1, slave_ = -1;
};

TEST_F(TerminalInputTest, PeekKeepsAndReadRemoves) {
  TerminalInput input(slave_);
  InputRecord records[8];
  // A value that Peek must overwrite, so that the 0 below is known to come from the call.
  uint32_t count = 99;
  ASSERT_TRUE(input.Peek(records, 8, &count));
  EXPECT_EQ(count, 0u);

  Type("ab\x1b");
  usleep(20000);
  ASSERT_TRUE(input.Peek(records, 8, &count));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(records[2].virtual_key, 27);
  ASSERT_TRUE(input.Peek(records, 2, &count));  // still there, and only the room is filled
  EXPECT_EQ(count, 2u);
  // Takes "a" and "b", which leaves the Esc as the first and only record for the next Peek.
  ASSERT_TRUE(input.Read(records, 2, &count));
  ASSERT_TRUE(input.Peek(records, 8, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].virtual_key, 27);
}

TEST_F(TerminalInputTest, AnArrowKeyIsNoEsc) {
  TerminalInput input(slave_);
  Type("\x1b[A");
  usleep(20000);
  InputRecord records[4];
  uint32_t count = 0;
  ASSERT_TRUE(input.Peek(records, 4, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_NE(records[0].virtual_key, 27);
}

// The Esc check of a send, run in a child process whose controlling terminal
// and standard input are the slave side of a pty: how it answered, and every
// byte that it left for the host to read.
struct CheckOutcome {
  bool esc = false;
  std::string left;
};

// Types the bytes before the child starts, so they are already waiting when PollEscape runs. A
// failed setup step returns the default outcome, no Esc and nothing left. With echo on, the driver
// copies typed bytes back to the master, and that output ends up in echoed.
CheckOutcome CheckForEscThroughAPty(const std::string& typed, bool echo, std::string* echoed) {
  termios mode{};
  cfmakeraw(&mode);
  if (echo) mode.c_lflag |= ECHO;
  int master = -1, slave = -1;
  char slave_name[256] = {};
  if (openpty(&master, &slave, slave_name, &mode, nullptr) != 0) return {};
  if (!typed.empty() && write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return {};
  usleep(20000);
  int report[2];
  if (pipe(report) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    close(report[0]);
    // A process can only gain a controlling terminal as the leader of a session that has none, so
    // this has to come before the open.
    setsid();
    const int terminal = open(slave_name, O_RDWR);  // becomes the controlling terminal
    dup2(terminal, STDIN_FILENO);
    // The report is one verdict byte followed by the raw bytes still readable. For "ab", Esc, Esc
    // [ A it is '1' and then the arrow's three bytes.
    std::string out(1, PollEscape(kEscKey) ? '1' : '0');
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    char buffer[256];
    // Input counts as drained once 50 ms pass without a byte.
    while (poll(&ready, 1, 50) == 1) {
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    (void)!write(report[1], out.data(), out.size());
    // Skips the exit handlers and stdio buffers inherited from the test process, which must run
    // and be flushed in the parent only.
    _exit(0);
  }
  // The read loop below ends at end of file, which comes only when no process holds the write end
  // any more.
  close(report[1]);
  close(slave);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  waitpid(child, nullptr, 0);
  echoed->clear();
  pollfd ready{master, POLLIN, 0};
  // The slave is closed by now, so after the buffered echo is read the next read fails and ends
  // the loop.
  while (poll(&ready, 1, 0) == 1) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    echoed->append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  if (out.empty()) return {};
  return {out[0] == '1', out.substr(1)};
}

TEST(EscCheckThroughAPty, AnEscIsTakenWithWhatCameBeforeItAndNothingElseEverLeavesTheTerminal) {
  const struct {
    const char* what;
    std::string typed;
    bool esc;
    std::string left;
  } cases[] = {
      {"nothing typed", "", false, ""},
      {"keys but no Esc", "ab 1\r", false, "ab 1\r"},
      {"an arrow key", "\x1b[A", false, "\x1b[A"},
      {"Esc among keys", "ab\x1b\x1b[A", true, "\x1b[A"},  // the arrow after it stays
      {"Shift+Esc", "x\x1b[27;2;27~y", true, "y"},
      {"Ctrl+Esc", "\x1b[27;5u", true, ""},
      {"Esc released only", "\x1b[27;1:3u", false, "\x1b[27;1:3u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string echoed;
    const CheckOutcome outcome = CheckForEscThroughAPty(c.typed, false, &echoed);
    EXPECT_EQ(outcome.esc, c.esc);
    EXPECT_EQ(outcome.left, c.left);
  }
  // What goes back is not echoed a second time.
  std::string echoed;
  // The driver echoes "ab" once as it is typed. Putting the bytes back with echo still on would
  // make this "abab".
  const CheckOutcome outcome = CheckForEscThroughAPty("ab", true, &echoed);
  EXPECT_FALSE(outcome.esc);
  EXPECT_EQ(outcome.left, "ab");
  EXPECT_EQ(echoed, "ab");
}

TEST(TerminalInputNoTty, InputThatIsNoTerminalFails) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // An Esc is waiting in the pipe, so the failure below comes from the kind of input and not from
  // a lack of it.
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  TerminalInput input(fds[0]);
  InputRecord records[4];
  uint32_t count = 7;
  EXPECT_FALSE(input.Peek(records, 4, &count));
  EXPECT_EQ(count, 0u);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace velqo::platform::posix
