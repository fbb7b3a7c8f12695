// The viewer's reading and paging, without a terminal: lines found from any
// offset through blocks of any size, searching as a stream, a text that
// grows, how lines are drawn, and how little of a huge text is read.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text_source.h"
#include "viewer_page.h"

namespace velqo::host {
namespace {

using Lines = std::vector<std::string>;

// The lines of a text as the viewer means them: split at LF, no empty line
// after a final LF.
Lines Split(const std::string& text) {
  Lines lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

TEST(TextSourceTest, LinesForwardsAndBackwardsWhateverTheBlockSize) {
  const std::string texts[] = {
      "",          "a",         "a\n",          "a\nb",   "\n",      "\n\n",
      "ab\r\n\r\ncd\r\n", std::string(100, 'x') + "\n" + std::string(37, 'y'), "one\ntwo\nthree\n",
  };
  for (const std::string& text : texts) {
    for (std::size_t block : {1, 2, 3, 7, 64, 65536}) {
      SCOPED_TRACE(::testing::Message() << "text \"" << text.substr(0, 20) << "\", blocks of " << block);
      TextSource source(std::make_unique<MemoryBytes>(text), block, 2);
      const Lines expected = Split(text);
      Lines forwards;
      if (!source.empty()) {
        for (uint64_t start = 0; start != TextSource::kNone; start = source.NextLineStart(start)) {
          bool whole = false;
          forwards.push_back(source.LineBytes(start, 1000, &whole));
          EXPECT_TRUE(whole);
        }
      }
      EXPECT_EQ(forwards, expected);
      Lines backwards;
      if (!source.empty()) {
        for (uint64_t start = source.LastLineStart(); start != TextSource::kNone;
             start = source.PreviousLineStart(start)) {
          bool whole = false;
          backwards.insert(backwards.begin(), source.LineBytes(start, 1000, &whole));
        }
      }
      EXPECT_EQ(backwards, expected);
    }
  }
}

TEST(TextSourceTest, ALineIsReadOnlyAsFarAsAskedAndSaysWhetherThatIsAllOfIt) {
  TextSource source(std::make_unique<MemoryBytes>("abcdef\nxyz"), 4, 2);
  const struct {
    uint64_t start;
    std::size_t limit;
    std::string bytes;
    bool whole;
  } cases[] = {{0, 3, "abc", false}, {0, 6, "abcdef", true}, {0, 100, "abcdef", true},
               {7, 2, "xy", false},  {7, 3, "xyz", true},    {2, 100, "cdef", true}};
  for (const auto& c : cases) {
    bool whole = !c.whole;
    EXPECT_EQ(source.LineBytes(c.start, c.limit, &whole), c.bytes) << c.start << " " << c.limit;
    EXPECT_EQ(whole, c.whole) << c.start << " " << c.limit;
  }
  EXPECT_EQ(source.LineStartOf(3), 0u);
  EXPECT_EQ(source.LineStartOf(6), 0u);  // the LF belongs to the line it ends
  EXPECT_EQ(source.LineStartOf(7), 7u);
  EXPECT_EQ(source.LineStartOf(99), 7u);
}

TEST(TextSourceTest, FindsAcrossBlocksInEitherCase) {
  // UTF-8: "Привет" and "ПРИВЕТ", and Ё/ё; each Cyrillic letter two bytes.
  const std::string text = "first line\nsecond LINE here\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                           "\xd1\x91\nlast\n";
  const struct {
    std::string needle;
    uint64_t from;
    uint64_t found;
  } cases[] = {
      {"line", 0, 6},
      {"line", 7, 18},  // the next one, in capitals
      {"LINE", 19, TextSource::kNone},
      {"d line h", 0, 16},
      {"d  line", 0, TextSource::kNone},
      {"\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2", 0, 28},  // ПРИВЕТ finds Привет
      {"\xd1\x80\xd0\x98\xd0\xb2\xd0\x95\xd1\x82", 0, 30},          // рИвЕт finds its letters
      {"\xd0\x81", 0, 41},                                          // Ё finds ё
      {"last\n", 0, 44},
      {"", 0, TextSource::kNone},
      {"nowhere", 0, TextSource::kNone},
  };
  for (std::size_t block : {1, 3, 5, 64}) {
    TextSource source(std::make_unique<MemoryBytes>(text), block, 2);
    for (const auto& c : cases) {
      EXPECT_EQ(source.Find(c.needle, c.from), c.found) << "blocks of " << block << ": " << c.needle;
    }
  }
}

TEST(TextSourceTest, AFileThatGrowsShowsItsNewLinesAfterARefresh) {
  testing::TempDir dir;
  const std::string path = dir.File("send.log");
  { std::ofstream(path, std::ios::binary) << "one\ntw"; }
  auto file = std::make_unique<FileBytes>();
  std::string problem;
  ASSERT_TRUE(file->Open(path, &problem)) << problem;
  TextSource source(std::move(file), 4, 2);
  bool whole = false;
  EXPECT_EQ(source.LineBytes(source.LastLineStart(), 100, &whole), "tw");
  { std::ofstream(path, std::ios::binary | std::ios::app) << "o\nthree\n"; }
  EXPECT_EQ(source.size(), 6u);  // not looked at yet
  EXPECT_EQ(source.Refresh(), 14u);
  EXPECT_EQ(source.LineBytes(4, 100, &whole), "two");  // the block that held the old end is read again
  EXPECT_EQ(source.LineBytes(source.LastLineStart(), 100, &whole), "three");

  FileBytes missing;
  EXPECT_FALSE(missing.Open(dir.File("nothing-here"), &problem));
  EXPECT_NE(problem.find("nothing-here"), std::string::npos);
}

TEST(ViewedCellsTest, EachCharacterOfUtf8IsOneCellAndOtherBytesStandForThemselves) {
  const struct {
    std::string bytes;
    bool whole;
    std::string cells;
  } cases[] = {
      {"\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x94\x9c\xe2\x94\x80", true, "\x8f\xe0\xa8 \xc3\xc4"},  // При ├─
      {"\xe2\x82\xac" "5", true, "?5"},                // a character that code page 866 lacks
      {"a\xffb\x8f", true, "a\xffb\x8f"},            // no UTF-8: the bytes as code page 866
      {"ab\xd0", false, "ab"},                       // a character cut short where the reading stopped
      {"ab\xe2\x94", false, "ab"},
      {"ab\xd0", true, "ab\xd0"},                    // the line ends there: the byte stands for itself
  };
  for (const auto& c : cases) EXPECT_EQ(ViewedCells(c.bytes, c.whole), c.cells);

  // A line of Cyrillic letters takes one column a letter, however far it goes.
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += "\xd0\x96";  // Ж
  TextSource source(std::make_unique<MemoryBytes>(wide + "END\n"), 8, 4);
  ViewerPage page(source);
  EXPECT_EQ(page.Screen(1, 10), (Lines{std::string(10, '\x86')}));
  for (int i = 0; i < 3; ++i) page.Right();
  EXPECT_EQ(page.Screen(1, 10), (Lines{std::string(6, '\x86') + "END"}));
}

TEST(DisplayCellsTest, CrsAtTheEndShowAsNothingAndTabsAsBlanks) {
  const struct {
    std::string line;
    bool whole;
    int left, columns;
    std::string cells;
    bool more_right;
  } cases[] = {
      {"reply\r", true, 0, 20, "reply", false},
      {"reply\r\r", true, 0, 20, "reply", false},
      {"a\rb", true, 0, 20, "a\rb", false},  // inside a line a CR stays (drawn as "?")
      {"reply\r", false, 0, 20, "reply\r", true},
      {"\tx", true, 0, 20, "        x", false},
      {"ab\tc", true, 0, 20, "ab      c", false},
      {"0123456789", true, 0, 4, "0123", true},
      {"0123456789", true, 8, 4, "89", false},
      {"0123456789", true, 4, 6, "456789", false},
      {"0123\t", true, 2, 4, "23  ", true},
      {"", true, 0, 10, "", false},
      {"short", true, 16, 10, "", false},
  };
  for (const auto& c : cases) {
    bool more = !c.more_right;
    EXPECT_EQ(DisplayCells(c.line, c.whole, c.left, c.columns, &more), c.cells) << c.line << " from " << c.left;
    EXPECT_EQ(more, c.more_right) << c.line << " from " << c.left;
  }
}

// Lines "line 0" to "line N-1", each with a CR before its LF as the log has.
std::string NumberedLines(int count) {
  std::string text;
  for (int n = 0; n < count; ++n) text += "line " + std::to_string(n) + "\r\r\n";
  return text;
}

TEST(ViewerPageTest, PagesThroughTheTextAndKeepsTheLastScreenFull) {
  TextSource source(std::make_unique<MemoryBytes>(NumberedLines(10)), 7, 3);
  ViewerPage page(source);
  EXPECT_EQ(page.Screen(4, 20), (Lines{"line 0", "line 1", "line 2", "line 3"}));
  EXPECT_EQ(page.top_line(), 1u);
  page.LinesDown(4, 4);
  EXPECT_EQ(page.Screen(4, 20).front(), "line 4");
  EXPECT_EQ(page.top_line(), 5u);
  page.LinesDown(100, 4);  // no further than the last full screen
  EXPECT_EQ(page.Screen(4, 20), (Lines{"line 6", "line 7", "line 8", "line 9"}));
  EXPECT_EQ(page.Percent(), 100);
  page.LinesUp(2);
  EXPECT_EQ(page.Screen(4, 20).front(), "line 4");
  page.Home();
  EXPECT_EQ(page.Screen(4, 20).front(), "line 0");
  page.End(3);
  EXPECT_EQ(page.Screen(3, 20), (Lines{"line 7", "line 8", "line 9"}));
  EXPECT_EQ(page.top_line(), 0u);  // not counted on the way
  page.LinesUp(100);
  EXPECT_EQ(page.top_line(), 1u);
  page.End(40);  // a screen taller than the text
  EXPECT_EQ(page.Screen(40, 20).size(), 10u);
}

TEST(ViewerPageTest, WideLinesScrollRightAsFarAsTheyGo) {
  const std::string wide = std::string(30, 'a') + "END";
  TextSource source(std::make_unique<MemoryBytes>("short\n" + wide + "\r\n"), 16, 4);
  ViewerPage page(source);
  EXPECT_EQ(page.Screen(2, 10), (Lines{"short", std::string(10, 'a')}));
  page.Right();
  page.Right();
  page.Right();
  EXPECT_EQ(page.Screen(2, 10), (Lines{"", "aaaaaaEND"}));
  EXPECT_EQ(page.left(), 24);
  page.Right();  // nothing more to the right: the view stays
  EXPECT_EQ(page.left(), 24);
  page.Left();
  EXPECT_EQ(page.Screen(2, 10)[1], std::string(10, 'a'));
  page.Home();
  EXPECT_EQ(page.left(), 0);
}

TEST(ViewerPageTest, FindGoesToEachMatchInTurnAndBringsItIntoView) {
  std::string text = NumberedLines(50);
  text += std::string(70, '-') + "needle far right\n";
  text += NumberedLines(5);
  TextSource source(std::make_unique<MemoryBytes>(text), 32, 4);
  ViewerPage page(source);
  ASSERT_TRUE(page.FindNext("LINE 3", 40));
  EXPECT_EQ(page.Screen(3, 40).front(), "line 3");
  ASSERT_TRUE(page.FindNext("line 3", 40));  // the next: line 30
  EXPECT_EQ(page.Screen(3, 40).front(), "line 30");
  ASSERT_TRUE(page.FindNext("needle", 40));
  EXPECT_GT(page.left(), 0);
  EXPECT_NE(page.Screen(1, 40).front().find("needle"), std::string::npos);
  EXPECT_FALSE(page.FindNext("not in it", 40));
  EXPECT_NE(page.Screen(1, 40).front().find("needle"), std::string::npos);  // nothing moved
  page.Home();
  ASSERT_TRUE(page.FindNext("line 0", 40));
  EXPECT_EQ(page.Screen(1, 40).front(), "line 0");  // the top line is searched too
}

// A text of `lines` log lines that exists only as a rule: each byte is made
// when it is read, and every read is counted.
class GeneratedLog final : public ByteSource {
 public:
  explicit GeneratedLog(uint64_t lines) : lines_(lines) {}
  uint64_t Size() override { return lines_ * kLine.size(); }
  std::size_t ReadAt(uint64_t offset, char* data, std::size_t size) override {
    std::size_t n = 0;
    for (; n < size && offset + n < Size(); ++n) data[n] = kLine[(offset + n) % kLine.size()];
    read += n;
    return n;
  }
  static inline const std::string kLine = "05/03  14:07:09  \xc3\xc4\xc4\xc4 PAGE 1001. Server response: 250 OK\r\r\n";
  uint64_t read = 0;

 private:
  uint64_t lines_;
};

TEST(ViewerPageTest, AHugeTextIsReadOnlyAroundWhatIsShown) {
  auto owned = std::make_unique<GeneratedLog>(uint64_t{1} << 24);  // about a gigabyte
  GeneratedLog& log = *owned;
  TextSource source(std::move(owned));
  ViewerPage page(source);
  const std::size_t block = TextSource::kDefaultBlockSize;
  EXPECT_EQ(page.Screen(50, 120).size(), 50u);
  EXPECT_LE(log.read, block);  // the first screen: one block
  page.End(50);
  const std::vector<std::string> last = page.Screen(50, 120);
  EXPECT_EQ(last.size(), 50u);
  EXPECT_EQ(last.back(), GeneratedLog::kLine.substr(0, GeneratedLog::kLine.size() - 3));
  EXPECT_LE(log.read, 3 * block);  // End: the last block or two
  for (int i = 0; i < 10; ++i) page.LinesUp(50);
  page.Screen(50, 120);
  EXPECT_LE(log.read, 5 * block);
}

}  // namespace
}  // namespace velqo::host
