/*
 * Checks how a text is split into items at delimiters and cut into parts of a fixed size. Items
 * and parts are both counted from 1, and a number outside the range gives an empty string instead
 * of an error. The list cases compare the count first and then fetch the items one by one.
 */
#include <gtest/gtest.h>

#include "text/lists.h"

namespace velqo {
namespace {

struct ListCase {
  const char* text;
  std::vector<std::string> items;
};

TEST(ListTest, SplitsOnCommasAndNeverYieldsEmptyItems) {
  const ListCase cases[] = {
      {"101,102", {"101", "102"}},
      {",101,,102,", {"101", "102"}},
      {"101, 102", {"101", " 102"}},
      {"101 ,102", {"101 ", "102"}},
      {"", {}},
      {",,,", {}},
      {" ", {" "}},
      {"a", {"a"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(ListCount(c.text, CommaSet()), static_cast<int>(c.items.size()));
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(ListItem(static_cast<int>(i) + 1, c.text, CommaSet()), c.items[i]);
    }
    EXPECT_EQ(ListItem(0, c.text, CommaSet()), "");
    EXPECT_EQ(ListItem(static_cast<int>(c.items.size()) + 1, c.text, CommaSet()), "");
    EXPECT_EQ(ListItem(-3, c.text, CommaSet()), "");
  }
}

TEST(ListTest, OtherDelimiterSets) {
  // Either character splits, and a run of them counts as one gap, so "; " yields no empty item
  // between "a" and "b".
  Delimiters set;
  set.set(';');
  set.set(' ');
  EXPECT_EQ(ListCount("a; b;;c ", set), 3);
  EXPECT_EQ(ListItem(2, "a; b;;c ", set), "b");
  EXPECT_EQ(ListCount("a,b", set), 1);
}

TEST(PartTest, CutsTenLettersForwardsAndBackwards) {
  const std::string text = "ABCDEFGHIJ";
  ASSERT_EQ(PartCount(text, 4), 3);
  EXPECT_EQ(PartAt(text, 1, 4), "ABCD");
  EXPECT_EQ(PartAt(text, 2, 4), "EFGH");
  EXPECT_EQ(PartAt(text, 3, 4), "IJ");
  // Counting from the end changes the order but not the cuts: the short part is still "IJ", not
  // "AB". NumberedPart numbers by sending order, so "IJ" becomes 1/3.
  EXPECT_EQ(PartFromEnd(text, 1, 4), "IJ");
  EXPECT_EQ(PartFromEnd(text, 2, 4), "EFGH");
  EXPECT_EQ(PartFromEnd(text, 3, 4), "ABCD");
  EXPECT_EQ(NumberedPart(text, 1, 4, false), "1/3 ABCD");
  EXPECT_EQ(NumberedPart(text, 1, 4, true), "1/3 IJ");
  EXPECT_EQ(NumberedPart(text, 3, 4, true), "3/3 ABCD");
}

TEST(PartTest, CountsAndEdges) {
  EXPECT_EQ(PartCount("ABCDEFGHI", 4), 3);
  EXPECT_EQ(PartAt("ABCDEFGHI", 3, 4), "I");
  EXPECT_EQ(PartCount("ABCDEFGH", 4), 2);
  EXPECT_EQ(PartAt("ABCDEFGH", 2, 4), "EFGH");
  EXPECT_EQ(PartCount("ABCD", 4), 1);
  EXPECT_EQ(NumberedPart("ABCD", 1, 4, false), "1/1 ABCD");
  EXPECT_EQ(PartCount("", 4), 0);
  EXPECT_EQ(PartCount("A", 1), 1);
  // Outside the range a part is empty, never read past the text.
  EXPECT_EQ(PartAt("ABCD", 2, 4), "");
  EXPECT_EQ(PartAt("ABCD", 0, 4), "");
  EXPECT_EQ(PartAt("ABCD", 1, 0), "");
  EXPECT_EQ(PartCount("ABCD", 0), 0);
  // Rounding up by adding the size to the length first would overflow an int here.
  EXPECT_EQ(PartCount(std::string(10, 'x'), 2147483647), 1);
  EXPECT_EQ(PartAt(std::string(10, 'x'), 2147483647, 2147483647), "");
}

}  // namespace
}  // namespace velqo
