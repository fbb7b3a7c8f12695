#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smtp/smtp_mail.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(SmtpMailTest, HeloNameIsAFullNameOrAnAddressLiteral) {
  const struct {
    std::string name, address, helo;
  } cases[] = {
      {"desk.example.net", "192.0.2.7", "desk.example.net"},
      {"desk", "192.0.2.7", "[192.0.2.7]"},
      {"desk", "127.0.0.1", "[127.0.0.1]"},
      {"desk", "::1", "[IPv6:::1]"},
      {"desk", "2001:db8::7", "[IPv6:2001:db8::7]"},
      {"desk", "fe80::1%eth0", "[IPv6:fe80::1]"},
      {"desk", "::ffff:192.0.2.7", "[192.0.2.7]"},
      {"desk", "", "desk"},  // no address known: the name is all there is
  };
  for (const auto& c : cases) EXPECT_EQ(HeloName(c.name, c.address), c.helo) << c.name << " " << c.address;
}

// Mode 1 takes the gateway as the full address and leaves the pager id out; modes 2 and 3 join id
// and gateway with @, keeping blanks.
TEST(SmtpMailTest, RecipientByMode) {
  EXPECT_EQ(SmtpRecipient(1, "555", "pager@gate.example"), "pager@gate.example");
  EXPECT_EQ(SmtpRecipient(2, "555", "gate.example"), "555@gate.example");
  EXPECT_EQ(SmtpRecipient(3, " 555", "gate.example"), " 555@gate.example");
}

// Giving either one brings in both joining blanks, hence the trailing blank in "To Ann: hello ".
TEST(SmtpMailTest, TextLineCarriesPreambleAndSignOnlyWhenGiven) {
  EXPECT_EQ(SmtpTextLine("", "hello", ""), "hello");
  EXPECT_EQ(SmtpTextLine("To Ann:", "hello", "Bob"), "To Ann: hello Bob");
  EXPECT_EQ(SmtpTextLine("To Ann:", "hello", ""), "To Ann: hello ");
  EXPECT_EQ(SmtpTextLine("", "hello", "Bob"), " hello Bob");
  EXPECT_EQ(SmtpTextLine(" ", "hello", ""), "  hello ");  // a blank preamble is not empty
}

// The headers of one mail, with the lines they come to.
const MailHeaders kHeaders{"ops@example.org", "555@gate.example", "Sat, 02 Jan 2027 20:15:07 +0100",
                           "<20270102201507.3@desk.example.org>", "windows-1251"};
const Lines kHeaderLines{"From: ops@example.org",
                         "To: 555@gate.example",
                         "Date: Sat, 02 Jan 2027 20:15:07 +0100",
                         "Message-ID: <20270102201507.3@desk.example.org>",
                         "MIME-Version: 1.0",
                         "Content-Type: text/plain; charset=windows-1251",
                         "Content-Transfer-Encoding: 8bit"};

// The Parts' own header lines, then the mail's, the empty line, the body lines, the dot.
Lines Mail(const Lines& own, const Lines& body) {
  Lines lines = own;
  lines.insert(lines.end(), kHeaderLines.begin(), kHeaderLines.end());
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back(".");
  return lines;
}

TEST(SmtpMailTest, DataLinesOfEachMode) {
  struct Case {
    int mode;
    std::string hold;
    Lines lines;
  };
  const Case cases[] = {
      {1, "", Mail({"Subject: 555"}, {"hello"})},
      {1, "0930", Mail({"Subject: 555"}, {"hello"})},  // the hold time goes out in mode 3 only
      {2, "0930", Mail({}, {"hello"})},
      {3, "", Mail({}, {"text = hello"})},
      {3, "0930", Mail({}, {"time = 0930", "text = hello"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmtpDataLines(c.mode, "555", "hello", c.hold, kHeaders), c.lines) << "mode " << c.mode << " hold " << c.hold;
  }
}

TEST(SmtpMailTest, LeadingDotsAreDoubledOnEveryDataLine) {
  EXPECT_EQ(SmtpDataLines(2, "555", ".", "", kHeaders), Mail({}, {".."}));
  EXPECT_EQ(SmtpDataLines(2, "555", ".hidden .dot", "", kHeaders), Mail({}, {"..hidden .dot"}));
  EXPECT_EQ(SmtpDataLines(3, "555", ".x", ".5", kHeaders), Mail({}, {"time = .5", "text = .x"}));
  EXPECT_EQ(SmtpDataLines(1, ".7", "a.b", "", kHeaders), Mail({"Subject: .7"}, {"a.b"}));
  EXPECT_EQ(DotStuffed(""), "");
  EXPECT_EQ(DotStuffed("..."), "....");
}

TEST(SmtpMailTest, ValuesThatAreNotAsciiGoAsEncodedWordsInTheTextsCharset) {
  // "Privet" in CP1251: base64 of CF F0 E8 E2 E5 F2.
  const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";
  EXPECT_EQ(HeaderField("Subject", "1001", "KOI8-R"), Lines{"Subject: 1001"});
  EXPECT_EQ(HeaderField("Subject", privet, "windows-1251"), Lines{"Subject: =?windows-1251?B?z/Do4uXy?="});
  EXPECT_EQ(HeaderField("To", "x" + privet, "IBM866"), Lines{"To: =?IBM866?B?eM/w6OLl8g==?="});
  // A long value: words of at most 75 characters, each further one on a line that starts with a blank.
  const Lines long_value = HeaderField("Subject", std::string(100, '\xE0'), "windows-1251");
  ASSERT_EQ(long_value.size(), 3u);
  EXPECT_EQ(long_value[0].rfind("Subject: =?windows-1251?B?", 0), 0u);
  std::string decoded_length;
  for (std::size_t i = 0; i < long_value.size(); ++i) {
    const std::string word = i == 0 ? long_value[i].substr(9) : long_value[i].substr(1);
    if (i > 0) EXPECT_EQ(long_value[i][0], ' ');
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_EQ(word.rfind("=?windows-1251?B?", 0), 0u);
    EXPECT_EQ(word.substr(word.size() - 2), "?=");
  }
  // The Subject of mode 1 is one of them.
  const Lines mail = SmtpDataLines(1, privet, "hello", "", kHeaders);
  EXPECT_EQ(mail[0], "Subject: =?windows-1251?B?z/Do4uXy?=");
}

TEST(SmtpMailTest, DatesCarryTheWeekdayAndTheOffsetOfTheLocalTime) {
  // 2027-01-02 19:15:07 UTC is a Saturday.
  constexpr int64_t kMoment = 1798917307;
  const struct {
    platform::LocalTime local;
    const char* date;
  } cases[] = {
      {{2, 1, 20, 15, 7, 2027}, "Sat, 02 Jan 2027 20:15:07 +0100"},
      {{2, 1, 19, 15, 7, 2027}, "Sat, 02 Jan 2027 19:15:07 +0000"},
      {{2, 1, 14, 15, 7, 2027}, "Sat, 02 Jan 2027 14:15:07 -0500"},
      {{3, 1, 0, 45, 7, 2027}, "Sun, 03 Jan 2027 00:45:07 +0530"},  // a zone of half hours, past midnight
      {{2, 1, 9, 30, 7, 2027}, "Sat, 02 Jan 2027 09:30:07 -0945"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailDate(kMoment, c.local), c.date);
  EXPECT_EQ(MailDate(951782400, {29, 2, 0, 0, 0, 2000}), "Tue, 29 Feb 2000 00:00:00 +0000");
}

TEST(SmtpMailTest, MessageIdsNameTheMachineAndTheSerial) {
  const platform::LocalTime local{2, 1, 20, 15, 7, 2027};
  EXPECT_EQ(MailMessageId(local, 42, "desk.example.org"), "<20270102201507.42@desk.example.org>");
  EXPECT_EQ(MailMessageId(local, 43, "desk.example.org"), "<20270102201507.43@desk.example.org>");
  // Only what a dot-atom holds: no brackets, blanks or dots at the ends.
  EXPECT_EQ(MailMessageId(local, 1, ".de>sk..local <x>."), "<20270102201507.1@desk.localx>");
  EXPECT_EQ(MailMessageId(local, 1, ""), "<20270102201507.1@localhost>");
}

TEST(SmtpMailTest, TheCharsetNamesTheCodePageTheTextWentOutIn) {
  EXPECT_STREQ(MailCharset(CP1251), "windows-1251");
  EXPECT_STREQ(MailCharset(KOI8R), "KOI8-R");
  EXPECT_STREQ(MailCharset(ISO8859), "ISO-8859-5");
  EXPECT_STREQ(MailCharset(std::nullopt), "IBM866");
}

}  // namespace
}  // namespace velqo::testing
