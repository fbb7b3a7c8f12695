/*
 * Checks how text becomes a 32-bit whole number, read as decimal digits with an optional sign or
 * as hex digits after "$". ReadWholeNumber gives nothing for text it refuses, WholeNumberOr then
 * gives the fallback, and PartLengthUsable accepts empty text or a number above zero.
 */
#include <gtest/gtest.h>

#include "text/whole_number.h"

namespace velqo {
namespace {

// Hex fills the 32 bits as a pattern, so $FFFFFFFF is -1; a leading zero does not mean octal.
TEST(WholeNumberTest, AcceptsDecimalAndHexForms) {
  const struct {
    const char* text;
    int32_t value;
  } good[] = {
      {"0", 0},           {"123", 123},          {"  42", 42},        {"+7", 7},
      {"-7", -7},         {"0123", 123},         {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},                {"$1F", 31},         {"$1f", 31},
      {"$FFFFFFFF", -1},  {"$80000000", INT32_MIN}, {" $0", 0},       {"000000000000042", 42},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(ReadWholeNumber(c.text).has_value());
    EXPECT_EQ(*ReadWholeNumber(c.text), c.value);
  }
}

TEST(WholeNumberTest, RefusesEverythingElse) {
  const char* bad[] = {"",    " ",   "   ",  "12 ",        "1 2",         "abc",        "12a",
                       "+",   "-",   "$",    "$123456789", "$G",          "-$1",        "2147483648",
                       "-2147483649", "99999999999999999999", "\t5",     "0x10",       "1.5",
                       "--1", "+-1"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadWholeNumber(text).has_value());
  }
  EXPECT_EQ(WholeNumberOr("", 444), 444);
  // Spaces may lead but not trail.
  EXPECT_EQ(WholeNumberOr("25 ", 444), 444);
  EXPECT_EQ(WholeNumberOr(" 25", 444), 25);
}

TEST(WholeNumberTest, APartLengthIsEmptyOrPositive) {
  for (const char* text : {"", "1", " 8", "$10", "2147483647"}) EXPECT_TRUE(PartLengthUsable(text)) << text;
  // A single space is not empty text, and $FFFFFFFF reads as -1.
  for (const char* text : {"0", "-3", "abc", " ", "5 ", "$0", "$FFFFFFFF"}) EXPECT_FALSE(PartLengthUsable(text)) << text;
}

TEST(WholeNumberTest, ReadsOnlyTheGivenBytes) {
  const std::string text = "12345";
  EXPECT_EQ(*ReadWholeNumber(std::string_view(text).substr(0, 2)), 12);
  // The length of 4 keeps the zero byte and what follows it in the string.
  const std::string with_zero("7\0 8", 4);
  EXPECT_FALSE(ReadWholeNumber(with_zero).has_value());
}

}  // namespace
}  // namespace velqo
