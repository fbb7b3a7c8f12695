// The pure parts of a one-line command: its words split as a shell splits
// them, the quoting that gives a word back, and the layout of the usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/command_usage.h"
#include "command_line/command_words.h"

namespace velqo {
namespace {

using Words = std::vector<std::string>;

TEST(CommandWordsTest, SplitsAsAShellDoes) {
  const struct {
    std::string text;
    Words words;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"-p 1001 Disk full", {"-p", "1001", "Disk", "full"}},
      {"  a\t\tb  ", {"a", "b"}},
      {"'Disk full' \"now, at 3\"", {"Disk full", "now, at 3"}},
      {"a'b c'\"d\"e", {"ab cde"}},
      {"'' \"\" x", {"", "", "x"}},
      // Inside double quotes a backslash escapes a quote or a backslash only.
      {R"("say \"hi\"" "a\\b" "c\d")", {"say \"hi\"", "a\\b", "c\\d"}},
      // Inside single quotes, and outside quotes, a backslash is a character.
      {R"('a\b' C:\temp\x)", {"a\\b", "C:\\temp\\x"}},
      {R"("it's" 'say "hi"')", {"it's", "say \"hi\""}},
      // Line breaks are blanks, inside quotes too.
      {"a\r\nb 'c\r\nd'", {"a", "b", "c  d"}},
      // CP866 bytes stand for themselves.
      {"\x8f\xe0\xa8\xa2\xa5\xe2 '\xac\xa8\xe0'", {"\x8f\xe0\xa8\xa2\xa5\xe2", "\xac\xa8\xe0"}},
  };
  for (const auto& c : cases) {
    const CommandWords split = SplitCommandWords(c.text);
    EXPECT_FALSE(split.unclosed_quote) << c.text;
    EXPECT_EQ(split.words, c.words) << c.text;
  }
  for (const char* open : {"'a", "\"a", "x \"a\\\"", "'a' \"b"}) EXPECT_TRUE(SplitCommandWords(open).unclosed_quote) << open;
}

TEST(CommandWordsTest, AQuotedWordIsReadBackAsItWas) {
  const struct {
    std::string word, quoted;
  } cases[] = {
      {"plain", "plain"},
      {"C:\\temp", "C:\\temp"},
      {"-", "-"},
      {"", "''"},
      {"two words", "'two words'"},
      {"tab\there", "'tab\there'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's", "\"it's\""},
      {"it's \"a\" \\", "\"it's \\\"a\\\" \\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuotedWord(c.word), c.quoted) << c.word;
    const CommandWords back = SplitCommandWords("x " + QuotedWord(c.word) + " y");
    EXPECT_EQ(back.words, (Words{"x", c.word, "y"})) << c.word;
  }
}

TEST(CommandUsageTest, CellsGoTwoToALineAndAWideOneAlone) {
  const std::vector<UsageCell> cells = {
      {"-p, --to IDS", "pager ids"},
      {"--port N", "port"},
      {"--code-page 1251|koi8|iso|none", "code page (1251)"},  // too wide for a half
      {"--ping", "ping first"},
      {"--dial-up", "dial up first"},
  };
  const std::vector<std::string> lines = UsageLines(cells, 72);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("-p, --to IDS      pager ids") + std::string(9, ' ') + "--port N          port");
  EXPECT_EQ(lines[1], "--code-page 1251|koi8|iso|none code page (1251)");
  // The half left free before the wide cell takes the next one that fits.
  EXPECT_EQ(lines[2], std::string("--ping            ping first") + std::string(8, ' ') + "--dial-up         dial up first");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 72u);
  // Lined up as one block for a box that centres its lines.
  const std::vector<std::string> block = AsBlock({"ab", "abcd", ""});
  EXPECT_EQ(block, (std::vector<std::string>{"ab  ", "abcd", "    "}));
}

}  // namespace
}  // namespace velqo
