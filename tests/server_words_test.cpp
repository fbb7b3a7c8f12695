// What the send log keeps of a server's words, in code page 866 and in UTF-8
// text: one line, no control byte, the final line end the log's own.
#include <gtest/gtest.h>

#include <string>

#include "log/server_words.h"

namespace velqo::testing {
namespace {

// Each row gives one reply and its expected text in both encodings. The final LF goes in both; a
// CR before it stays in code page 866 alone. Line ends inside the reply become visible escapes, so
// a server cannot start a log line of its own.
TEST(ServerWordsTest, EachVariantKeepsTheWordsOnOneLineWithoutAControlByte) {
  const struct {
    const char* name;
    // A std::string because one reply holds a zero byte; that row passes its length, 12, or the
    // text would end at the zero.
    std::string reply;
    std::string cp866, utf8;
  } cases[] = {
      {"one line: its CR stays in code page 866 text", "250 OK\r\n", "250 OK\r", "250 OK"},
      {"a bare LF", "250 OK\n", "250 OK", "250 OK"},
      {"no line end", "250 OK", "250 OK", "250 OK"},
      {"lines inside", "220-a\r\n220 b\r\n", "220-a\\r\\n220 b\r", "220-a\\r\\n220 b"},
      {"a forged log line", "250 x\r\n02/01  00:00:00  Result\r\n", "250 x\\r\\n02/01  00:00:00  Result\r",
       "250 x\\r\\n02/01  00:00:00  Result"},
      {"terminal controls", "250 \x1b]0;t\x07\x1b[2J\r\n", "250 \\x1b]0;t\\x07\\x1b[2J\r", "250 \\x1b]0;t\\x07\\x1b[2J"},
      {"NUL, DEL and a tab", std::string("250 a\0b\x7f\tc\r\n", 12), "250 a\\x00b\\x7f\\x09c\r",
       "250 a\\x00b\\x7f\\x09c"},
      {"code page 866 letters, 0x80 to 0x9F among them", "250 \x8f\xe0\xa8\x9f\r\n", "250 \x8f\xe0\xa8\x9f\r",
       "250 \\x8f\\xe0\\xa8\\x9f"},
      {"valid UTF-8 stays UTF-8", "250 \xd0\x9f\xd1\x80\xe2\x82\xac\r\n", "250 \xd0\x9f\xd1\x80\xe2\x82\xac\r",
       "250 \xd0\x9f\xd1\x80\xe2\x82\xac"},
      {"a C1 control in UTF-8 text", "250 a\xc2\x9b" "2J\r\n", "250 a\xc2\x9b" "2J\r", "250 a\\xc2\\x9b2J"},
      {"a backslash is the server's own", "250 C:\\x\r\n", "250 C:\\x\r", "250 C:\\x"},
      {"an empty reply", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ServerWordsForLog(c.reply, LogText::kCodePage866), c.cp866);
    // Here bytes that do not form valid UTF-8 are escaped too, while the code page 866 text keeps
    // them as letters.
    EXPECT_EQ(ServerWordsForLog(c.reply, LogText::kUtf8), c.utf8);
  }
}

TEST(ServerWordsTest, WordsPast2KiBAreCutWithTheirLengthNoted) {
  const std::string long_words = "250 " + std::string(5000, 'x');
  for (LogText text : {LogText::kCodePage866, LogText::kUtf8}) {
    const std::string logged = ServerWordsForLog(long_words + "\r\n", text);
    EXPECT_EQ(logged.substr(0, kMaxLoggedWords), long_words.substr(0, kMaxLoggedWords));
    // The length noted is 4 + 5000 = 5004: the reply's own CR LF is not counted.
    EXPECT_EQ(logged.substr(kMaxLoggedWords), text == LogText::kUtf8 ? "... (5004 bytes)" : "... (5004 bytes)\r");
  }
  // A cut never splits an escape or a UTF-8 character.
  const std::string controls(3000, '\x1b');
  const std::string escaped = ServerWordsForLog(controls, LogText::kCodePage866);
  EXPECT_EQ(escaped.substr(0, 8), "\\x1b\\x1b");
  // The four characters before the dots must be one whole escape.
  EXPECT_EQ(escaped.substr(escaped.find("...") - 4, 4), "\\x1b");
  std::string letters;
  for (int n = 0; n < 1500; ++n) letters += "\xd0\x9f";
  const std::string utf8 = ServerWordsForLog(letters, LogText::kUtf8);
  EXPECT_EQ(utf8.find("..."), kMaxLoggedWords);
  // The 1500 letters take two bytes each, and the note gives the 3000 bytes of the reply.
  EXPECT_EQ(utf8.substr(kMaxLoggedWords), "... (3000 bytes)");
}

}  // namespace
}  // namespace velqo::testing
