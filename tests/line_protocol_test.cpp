// Lines and replies put together from bytes that come in pieces: every cut of
// a reply decides as the reply in one piece, and the limits hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_protocol/line_reader.h"
#include "line_protocol/reply_reader.h"

namespace velqo::testing {
namespace {

struct Fed {
  ReplyState state;
  std::string reply, unasked;
};

// Feeds the bytes in chunks of the given size, the last one possibly shorter, and goes on after
// the reply is complete so that later bytes show up in unasked. The piece size must not be 0, or
// the loop would never advance.
Fed FeedInPieces(const std::string& bytes, std::size_t piece, ReplyLimits limits = {}) {
  ReplyReader reader(limits);
  for (std::size_t at = 0; at < bytes.size(); at += piece) reader.Feed(bytes.substr(at, piece));
  return {reader.state(), reader.reply(), reader.unasked()};
}

TEST(ReplyReaderTest, AReplyEndsAtItsFinalLineHoweverItIsCut) {
  // A code followed by a blank or the line end closes a reply, and a dash after it announces more
  // lines. A line without a code closes the reply only when it comes first. The case with a NUL
  // passes its length of 14, since a plain C string would stop at "250 a".
  const struct {
    const char* name;
    std::string bytes;
    ReplyState state;
    std::string reply, unasked;
  } cases[] = {
      {"one line", "250 OK\r\n", ReplyState::kComplete, "250 OK\r\n", ""},
      {"a bare LF and only the code", "220\n", ReplyState::kComplete, "220\n", ""},
      {"continuation lines, then the final one", "220-Welcome\r\n220-to us\r\n220 ready\r\n",
       ReplyState::kComplete, "220-Welcome\r\n220-to us\r\n220 ready\r\n", ""},
      {"a final line that refuses", "250-first\r\n554 Delivery failed\r\n", ReplyState::kComplete,
       "250-first\r\n554 Delivery failed\r\n", ""},
      {"a line without a code inside", "214-Help:\r\n  PAGE id\r\n214 end\r\n", ReplyState::kComplete,
       "214-Help:\r\n  PAGE id\r\n214 end\r\n", ""},
      {"a first line without a code ends the reply", "OK\r\nmore\r\n", ReplyState::kComplete, "OK\r\n",
       "more\r\n"},
      {"four digits carry no code", "2500 x\r\n", ReplyState::kComplete, "2500 x\r\n", ""},
      {"no final line yet", "250-more\r\n250 to", ReplyState::kPartial, "250-more\r\n250 to", ""},
      {"no line end yet", "250 OK", ReplyState::kPartial, "250 OK", ""},
      {"two replies in one read", "250 OK\r\n554 no\r\n", ReplyState::kComplete, "250 OK\r\n", "554 no\r\n"},
      {"NUL, ESC and CR inside", std::string("250 a\0\x1b[2J\rb\r\n", 14), ReplyState::kComplete,
       std::string("250 a\0\x1b[2J\rb\r\n", 14), ""},
  };
  for (const auto& c : cases) {
    // Single bytes part the CR from its LF. Threes part the code from what follows it: "250
    // OK\r\n" arrives as "250", " OK" and "\r\n".
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Fed fed = FeedInPieces(c.bytes, piece);
      EXPECT_EQ(fed.state, c.state);
      EXPECT_EQ(fed.reply, c.reply);
      EXPECT_EQ(fed.unasked, c.unasked);
    }
  }
}

TEST(ReplyReaderTest, AReplyPastItsLimitsIsTooLongAndKeepsNoMoreThanTheLimit) {
  std::string lines;
  // Each line is 10 bytes long, so 999 * 10 bytes plus the final line make exactly 1,000 lines
  // below.
  for (int n = 0; n < 5000; ++n) lines += "250-line\r\n";
  // The small limits are 2 lines and 14 bytes, line ends included. Two lines of 7 bytes just fit;
  // "250 bc\r\n" has 8, which makes 15.
  const struct {
    const char* name;
    std::string bytes;
    ReplyLimits limits;
    ReplyState state;
  } cases[] = {
      {"5,000 continuation lines", lines + "250 end\r\n", {}, ReplyState::kTooLong},
      {"1,000 lines are within the limit", lines.substr(0, 999 * 10) + "250 end\r\n", {}, ReplyState::kComplete},
      {"1,001 lines are not", lines.substr(0, 1000 * 10) + "250 end\r\n", {}, ReplyState::kTooLong},
      {"one line past the bytes", "250 " + std::string(70000, 'x') + "\r\n", {}, ReplyState::kTooLong},
      {"a line that never ends", std::string(70000, 'x'), {}, ReplyState::kTooLong},
      {"within small limits", "250-a\r\n250 b\r\n", {2, 14}, ReplyState::kComplete},
      {"a byte past small limits", "250-a\r\n250 bc\r\n", {2, 14}, ReplyState::kTooLong},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {c.bytes.size(), std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Fed fed = FeedInPieces(c.bytes, piece, c.limits);
      EXPECT_EQ(fed.state, c.state);
      // Holds in each state: even when one piece of 70,000 bytes arrives at once, the reader may
      // not keep the excess.
      EXPECT_LE(fed.reply.size(), c.limits.bytes);
    }
  }
}

// The last line decides, so a 421 continuation before a final 250 gives 250. The result is 0 when
// that line has no code or is itself a continuation.
TEST(ReplyReaderTest, TheCodeOfAWholeReplyIsThatOfItsFinalLine) {
  EXPECT_EQ(ReplyReader::FinalCode("421 closing\r\n"), 421);
  EXPECT_EQ(ReplyReader::FinalCode("250-a\r\n421\r\n"), 421);
  EXPECT_EQ(ReplyReader::FinalCode("421-a\r\n250 b\r\n"), 250);
  EXPECT_EQ(ReplyReader::FinalCode("421-going\r\n"), 0);
  EXPECT_EQ(ReplyReader::FinalCode("hello\r\n"), 0);
  EXPECT_EQ(ReplyReader::FinalCode(""), 0);
}

TEST(LineReaderTest, LinesComeOutWholeAndALineWithoutEndStopsAtTheLimit) {
  // The limit covers one line with its end, not all that is fed: "PAGE 1\r\n" takes 8 bytes, and
  // "SE" waits until "ND\n" completes it.
  LineReader reader(10);
  reader.Feed("PAGE 1\r\nSE");
  std::string line;
  ASSERT_EQ(reader.Take(&line), LineReader::Next::kLine);
  EXPECT_EQ(line, "PAGE 1\r\n");
  EXPECT_EQ(LineReader::WithoutLineEnd(line), "PAGE 1");
  EXPECT_EQ(reader.Take(&line), LineReader::Next::kNone);
  reader.Feed("ND\n");
  ASSERT_EQ(reader.Take(&line), LineReader::Next::kLine);
  EXPECT_EQ(line, "SEND\n");
  reader.Feed("123456789\n");  // ten bytes with its end: taken
  EXPECT_EQ(reader.Take(&line), LineReader::Next::kLine);
  reader.Feed(std::string(100000, 'x'));
  EXPECT_EQ(reader.Take(&line), LineReader::Next::kTooLong);
  EXPECT_EQ(reader.pending().size(), 10u);
  // Drops the ten bytes kept from the overlong line; otherwise "QUIT" would be appended to them.
  reader.Clear();
  reader.Feed("QUIT\r\n");
  ASSERT_EQ(reader.Take(&line), LineReader::Next::kLine);
  EXPECT_EQ(line, "QUIT\r\n");
}

}  // namespace
}  // namespace velqo::testing
