/*
 * Checks how terminal bytes become key-down records, first in the decoder alone and then through
 * TerminalInput on a pseudo-terminal. The hard case is byte 27, which is both the Esc key and the
 * start of the sequences that other keys send. Bytes go in through Feed, and Decode's flag tells
 * whether more may follow: with false an unfinished end is held back, with true it is settled at
 * once.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/console_posix.h"
#include "platform/posix/key_decoder.h"

namespace velqo::platform::posix {
namespace {

// Reading the events does not remove them, so a later call on the same decoder lists the earlier
// keys again.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    KeyDecoder decoder;
    decoder.Feed(c.bytes);
    // With true no byte may stay pending, so a last Esc becomes key 27. "\x1b[Aq\x1b" gives one
    // other key for the arrow, then Q, then Esc.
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
  decoder.Feed("[B");
  // The held Esc joins "[B" into a single other key; had it been reported early, the list would
  // hold 27 as well.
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
    // Raw mode hands bytes over without waiting for a line end, so a lone Esc can be read.
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  void Type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  int master_ = -1, slave_ = -1;
};

TEST_F(TerminalInputTest, PeekKeepsAndReadRemoves) {
  TerminalInput input(slave_);
  InputRecord records[8];
  // A start value that no result here could have, so the 0 below proves that Peek sets the count.
  uint32_t count = 99;
  ASSERT_TRUE(input.Peek(records, 8, &count));
  EXPECT_EQ(count, 0u);

  Type("ab\x1b");
  // Gives the typed bytes time to reach the slave side before Peek looks.
  usleep(20000);
  ASSERT_TRUE(input.Peek(records, 8, &count));
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(records[2].virtual_key, 27);
  ASSERT_TRUE(input.Peek(records, 2, &count));  // still there, and only the room is filled
  EXPECT_EQ(count, 2u);
  // Removes A and B only, so the Esc moves up to the first record.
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
  // The sequence starts with byte 27 but must come out as one record of another key.
  EXPECT_NE(records[0].virtual_key, 27);
}

TEST(TerminalInputNoTty, InputThatIsNoTerminalFails) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  TerminalInput input(fds[0]);
  InputRecord records[4];
  uint32_t count = 7;
  // An Esc byte is waiting in the pipe, yet the call fails and resets the count from 7 to 0, so no
  // stale records are taken for input.
  EXPECT_FALSE(input.Peek(records, 4, &count));
  EXPECT_EQ(count, 0u);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace velqo::platform::posix
