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

TEST(SmtpMailTest, RecipientByMode) {
  EXPECT_EQ(SmtpRecipient(1, "555", "pager@gate.example"), "pager@gate.example");
  EXPECT_EQ(SmtpRecipient(2, "555", "gate.example"), "555@gate.example");
  EXPECT_EQ(SmtpRecipient(3, " 555", "gate.example"), " 555@gate.example");
}

TEST(SmtpMailTest, TextLineCarriesPreambleAndSignOnlyWhenGiven) {
  EXPECT_EQ(SmtpTextLine("", "hello", ""), "hello");
  EXPECT_EQ(SmtpTextLine("To Ann:", "hello", "Bob"), "To Ann: hello Bob");
  EXPECT_EQ(SmtpTextLine("To Ann:", "hello", ""), "To Ann: hello ");
  EXPECT_EQ(SmtpTextLine("", "hello", "Bob"), " hello Bob");
  EXPECT_EQ(SmtpTextLine(" ", "hello", ""), "  hello ");  // a blank preamble is not empty
}

TEST(SmtpMailTest, DataLinesOfEachMode) {
  struct Case {
    int mode;
    std::string hold;
    Lines lines;
  };
  const Case cases[] = {
      {1, "", {"Subject: 555", "", "hello", "."}},
      {1, "0930", {"Subject: 555", "", "hello", "."}},  // the hold time goes out in mode 3 only
      {2, "0930", {"", "hello", "."}},
      {3, "", {"", "text = hello", "."}},
      {3, "0930", {"", "time = 0930", "text = hello", "."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SmtpDataLines(c.mode, "555", "hello", c.hold), c.lines) << "mode " << c.mode << " hold " << c.hold;
  }
}

TEST(SmtpMailTest, LeadingDotsAreDoubledOnEveryDataLine) {
  EXPECT_EQ(SmtpDataLines(2, "555", ".", ""), (Lines{"", "..", "."}));
  EXPECT_EQ(SmtpDataLines(2, "555", ".hidden .dot", ""), (Lines{"", "..hidden .dot", "."}));
  EXPECT_EQ(SmtpDataLines(3, "555", ".x", ".5"), (Lines{"", "time = .5", "text = .x", "."}));
  EXPECT_EQ(SmtpDataLines(1, ".7", "a.b", ""), (Lines{"Subject: .7", "", "a.b", "."}));
  EXPECT_EQ(DotStuffed(""), "");
  EXPECT_EQ(DotStuffed("..."), "....");
}

}  // namespace
}  // namespace velqo::testing
