#include "text/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "../tools/code_page_rule.h"

namespace velqo {
namespace {

namespace rule = code_page_rule;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// The committed tables are what iconv gives today under the rule and its
// exceptions, byte for byte; and none maps a byte of the upper half to zero,
// so a conversion never shortens a text.
TEST(CodePageTablesTest, MatchTheTablesDerivedFromIconv) {
  for (TCodePage source : rule::kPages) {
    for (TCodePage target : rule::kPages) {
      const uint8_t* committed = CodePageTable(source, target);
      if (source == target) {
        EXPECT_EQ(committed, nullptr);
        continue;
      }
      ASSERT_NE(committed, nullptr);
      const rule::Table derived = rule::DeriveTable(source, target);
      for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(committed[b], derived[static_cast<std::size_t>(b)])
            << rule::IconvName(source) << " to " << rule::IconvName(target) << ", byte " << std::hex << b;
        if (b >= 0x80) {
          EXPECT_NE(committed[b], 0);
        }
      }
    }
  }
}

// The upper half of the three tables from CP866, row by row as published for
// them; independent of iconv.
TEST(CodePageTablesTest, Cp866TablesAreThePublishedOnes) {
  // KOI8-R bytes of the small letters in alphabetical order; capitals are 0x20 higher.
  const int koi8_small[32] = {0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB,
                              0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8,
                              0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1};
  struct Row {
    int cp1251, koi8r, iso;
  };
  Row expected[256]{};
  for (int i = 0; i < 32; ++i) expected[0x80 + i] = {0xC0 + i, koi8_small[i] + 0x20, 0xB0 + i};
  for (int i = 0; i < 16; ++i) expected[0xA0 + i] = {0xE0 + i, koi8_small[i], 0xD0 + i};
  for (int b = 0xB0; b <= 0xDF; ++b) expected[b] = {0x3F, 0x94, 0x3F};
  for (int i = 0; i < 16; ++i) expected[0xE0 + i] = {0xF0 + i, koi8_small[16 + i], 0xE0 + i};
  expected[0xF0] = {0xA8, 0xB3, 0xA1};
  expected[0xF1] = {0xB8, 0xA3, 0xF1};
  expected[0xF2] = {0xAA, 0x94, 0xA4};
  expected[0xF3] = {0xBA, 0x94, 0xF4};
  expected[0xF4] = {0xAF, 0x94, 0xA7};
  expected[0xF5] = {0xBF, 0x94, 0xF7};
  expected[0xF6] = {0xA1, 0x94, 0xAE};
  expected[0xF7] = {0xA2, 0x94, 0xFE};
  expected[0xF8] = {0xB0, 0x9C, 0x3F};
  expected[0xF9] = {0xB7, 0x9E, 0x3F};
  expected[0xFA] = {0x3F, 0x94, 0x3F};
  expected[0xFB] = {0x3F, 0x94, 0x3F};
  expected[0xFC] = {0xB9, 0x94, 0xF0};
  expected[0xFD] = {0xA4, 0x94, 0x3F};
  expected[0xFE] = {0x3F, 0x94, 0x3F};
  expected[0xFF] = {0x3F, 0x94, 0x3F};

  const uint8_t* to1251 = CodePageTable(CP866, CP1251);
  const uint8_t* to_koi8 = CodePageTable(CP866, KOI8R);
  const uint8_t* to_iso = CodePageTable(CP866, ISO8859);
  for (int b = 0x80; b < 0x100; ++b) {
    SCOPED_TRACE(::testing::Message() << "CP866 byte " << std::hex << b);
    EXPECT_EQ(to1251[b], expected[b].cp1251);
    EXPECT_EQ(to_koi8[b], expected[b].koi8r);
    EXPECT_EQ(to_iso[b], expected[b].iso);
  }
}

TEST(ConvertCodePageTest, ConvertsFromTheConsoleCodePage) {
  // "Привет, мир" in CP866 and in the three targets.
  const std::string cp866 = Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ',', ' ', 0xAC, 0xA8, 0xE0});
  EXPECT_EQ(ConvertCodePage(cp866, CP1251), Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ',', ' ', 0xEC, 0xE8, 0xF0}));
  EXPECT_EQ(ConvertCodePage(cp866, KOI8R), Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, ',', ' ', 0xCD, 0xC9, 0xD2}));
  EXPECT_EQ(ConvertCodePage(cp866, ISO8859), Bytes({0xBF, 0xE0, 0xD8, 0xD2, 0xD5, 0xE2, ',', ' ', 0xDC, 0xD8, 0xE0}));
  for (TCodePage target : {CP1251, KOI8R, ISO8859}) EXPECT_EQ(ConvertCodePage("", target), "");
}

TEST(CyrCoderTest, LeavesAsciiUnchangedForEveryPair) {
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii += static_cast<char>(b);
  for (TCodePage source : rule::kPages) {
    for (TCodePage target : rule::kPages) {
      if (source == target) continue;
      TCyrCoder coder;
      coder.Source = source;
      coder.Target = target;
      coder.SetText(ascii);
      coder.Convert();
      EXPECT_EQ(coder.GetText(), ascii) << rule::IconvName(source) << " to " << rule::IconvName(target);
    }
  }
}

TEST(CyrCoderTest, StartsFromCp1251ToKoi8rWithNoText) {
  TCyrCoder coder;
  EXPECT_FALSE(coder.AutoConvert);
  EXPECT_EQ(coder.Source, CP1251);
  EXPECT_EQ(coder.Target, KOI8R);
  EXPECT_EQ(coder.GetText(), "");
  coder.Source = coder.Target;
  EXPECT_NO_THROW(coder.Convert());  // no text yet: nothing to convert, nothing reported
  EXPECT_EQ(coder.GetText(), "");
}

TEST(CyrCoderTest, AutoConvertConvertsOnSetAndConvertConvertsAgain) {
  // CP1251 0xC0 (А) is KOI8-R 0xE1; read again as CP1251, 0xE1 (б) is KOI8-R 0xC2.
  TCyrCoder coder;
  coder.AutoConvert = true;
  coder.SetText(Bytes({0xC0, 'a'}));
  EXPECT_EQ(coder.GetText(), Bytes({0xE1, 'a'}));
  coder.Convert();
  EXPECT_EQ(coder.GetText(), Bytes({0xC2, 'a'}));
}

TEST(CyrCoderTest, RefusesAPairWithoutTableAndKeepsTheText) {
  for (TCodePage page : {CP1251, KOI8R, CP866, ISO8859, static_cast<TCodePage>(7)}) {
    TCyrCoder coder;
    coder.Source = page;
    coder.Target = page == 7 ? CP866 : page;
    coder.SetText(Bytes({0x80, 'x'}));
    try {
      coder.Convert();
      ADD_FAILURE() << "no error for code page " << page;
    } catch (const CodePageError& error) {
      EXPECT_STREQ(error.what(), "Found error in codepage settings");
    }
    EXPECT_EQ(coder.GetText(), Bytes({0x80, 'x'}));
  }
}

}  // namespace
}  // namespace velqo
