// Code page 866 to UTF-8 and back, checked against the C library's iconv.
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace velqo {
namespace {

std::string Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  EXPECT_NE(iconv(cd, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST(Utf8Test, EveryCp866ByteIsTheCharacterIconvKnowsAndComesBack) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Cp866ToUtf8(byte);
    EXPECT_EQ(utf8, Iconv("UTF-8", "CP866", byte)) << "CP866 byte " << std::hex << b;
    EXPECT_EQ(Utf8ToCp866(utf8), byte) << "CP866 byte " << std::hex << b;
  }
  EXPECT_EQ(Cp866ToUtf8(std::string("\0", 1)), std::string("\0", 1));
  EXPECT_EQ(Cp866ToUtf8(""), "");
}

TEST(Utf8Test, CharactersTheCodePageLacksAndBrokenSequencesBecomeQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* cp866;
  } cases[] = {
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\x8F\xE0\xA8"},  // "При"
      {"\xE2\x82\xAC", "?"},                          // the euro sign: not in the code page
      {"\xF0\x9F\x98\x80!", "?!"},                    // a character outside the BMP
      {"a\x80z", "a?z"},                              // a lone continuation byte
      {"\xC3", "?"},                                  // a sequence cut off at the end
      {"\xC3(", "?("},                                // a lead byte without its continuation
      {"\xC0\xAF", "??"},                             // an overlong form
      {"\xE0\x80\xAF", "???"},                        // an overlong form of three bytes
      {"\xED\xA0\x80", "???"},                        // a surrogate
      {"\xF4\x90\x80\x80", "????"},                   // past U+10FFFF
      {"\xFF\xFE", "??"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
}

// ASCII is passed over eight bytes at a time: whatever comes among it is
// checked wherever it falls, across the eight-byte steps and in a short tail.
TEST(Utf8Test, ValidityHoldsWhereverASequenceFallsAmongAscii) {
  struct Case {
    std::string sequence;
    bool valid;
  } cases[] = {
      {"\xE2\x94\x80", true},       // the log's box drawing
      {"\xF0\x9F\x98\x80", true},   // outside the BMP
      {"\x80", false},               // a lone continuation byte
      {"\xE2\x94", false},           // cut short by the ASCII after it
      {"\xC0\xAF", false},           // an overlong form
      {"\xED\xA0\x80", false},       // a surrogate
      {"\xFF", false},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 3, 9}) {
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'z');
        EXPECT_EQ(IsValidUtf8(text), c.valid) << before << " bytes, then " << c.sequence << ", then " << after;
      }
    }
  }
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8(std::string(4096, 'x')));
  EXPECT_FALSE(IsValidUtf8(std::string(4095, 'x') + "\xD0"));  // a lead byte as the very last
}

}  // namespace
}  // namespace velqo
