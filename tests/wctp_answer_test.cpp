// Carriers' answers read with the real XML parser, and what they mean for a
// page.
#include "wctp/wctp_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace velqo {
namespace {

using platform::HttpOutcome;
using platform::HttpResult;

// Inserts inner as it stands, with no escaping, so a case can break the document, as the
// confirmation left open in the table below does. The declaration says UTF-8; bytes in another
// encoding need a whole document of their own.
std::string Wrapped(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wctp-Operation wctpVersion=\"wctp-dtd-v1r3\">" + inner +
         "</wctp-Operation>";
}

// Parses, then interprets. A body the parser refuses gives an empty optional, which is passed on
// as a null pointer, and the table expects kUnreadable with code 0 for it. The parsed tree is a
// local, so the pointer is good only during the call.
WctpAnswer Read(const std::string& body) {
  const std::optional<platform::XmlElement> root = platform::Current().xml->Parse(body);
  return ReadWctpAnswer(root ? &*root : nullptr);
}

// An exchange that was answered with this HTTP status. The carrier's answer is no part of it:
// JudgePage takes that as a second argument, so a test can vary one and hold the other.
HttpResult Answered(int status) {
  HttpResult result;
  result.outcome = HttpOutcome::kAnswered;
  result.status = status;
  return result;
}

// The HTTP side stays at 200, so each outcome here follows from the body alone. Success with code
// 200 is accepted; failures 302, 401, 403 and 599 are refused, while 600 and 604 count as not
// sent. A success with 403 or a failure with 200 contradicts itself and gives kUnknown, as does
// each unreadable body.
TEST(WctpAnswerTest, AnswersAndTheirOutcomes) {
  struct Case {
    std::string body;
    WctpAnswerKind kind;
    // The number in successCode or errorCode, with blanks around it ignored: " 604 " reads as 604.
    // If the code is absent, has letters in it or is as long as 4030000, the answer is unreadable
    // and this is 0.
    int code;
    PageOutcome outcome;
    // What CarrierWords returns, in code page 866: the text attribute, then " - ", then the
    // element's content. Without content there is no dash. The windows-1251 case goes in as CF F0
    // E8 and so on, and comes out as 8F E0 A8 and so on.
    const char* words;
  } cases[] = {
      {Wrapped("<wctp-Confirmation><wctp-Success successCode=\"200\" successText=\"Accepted\">Message queued"
               "</wctp-Success></wctp-Confirmation>"),
       WctpAnswerKind::kSuccess, 200, PageOutcome::kAccepted, "Accepted - Message queued"},
      {Wrapped("<wctp-SubmitClientResponse><wctp-ClientSuccess successCode=\"200\" successText=\"Accepted\">"
               "<wctp-ClientMessageReceipt trackingNumber=\"1\"/></wctp-ClientSuccess></wctp-SubmitClientResponse>"),
       WctpAnswerKind::kSuccess, 200, PageOutcome::kAccepted, "Accepted"},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"302\" errorText=\"XML validation error\"/>"
               "</wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 302, PageOutcome::kRefused, "XML validation error"},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"403\" errorText=\"Invalid recipientID\">"
               "no such pager</wctp-Failure></wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 403, PageOutcome::kRefused, "Invalid recipientID - no such pager"},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"599\" errorText=\"Too long\"/></wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 599, PageOutcome::kRefused, "Too long"},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"600\" errorText=\"Busy\"/></wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 600, PageOutcome::kNotSent, "Busy"},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\" 604 \"/></wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 604, PageOutcome::kNotSent, ""},
      // A carrier that leaves out the confirmation level is understood.
      {Wrapped("<wctp-Failure errorCode=\"401\" errorText=\"Invalid senderID\"/>"), WctpAnswerKind::kFailure, 401,
       PageOutcome::kRefused, "Invalid senderID"},
      // A DOCTYPE line, CDATA, references, another encoding.
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE wctp-Operation SYSTEM \"http://dtd.wctp.org/wctp-dtd-v1r3.dtd\">"
       "<wctp-Operation><wctp-Confirmation><wctp-Success successCode=\"200\" successText=\"A&amp;B\">"
       "<![CDATA[<ok>]]> &#x41F;</wctp-Success></wctp-Confirmation></wctp-Operation>",
       WctpAnswerKind::kSuccess, 200, PageOutcome::kAccepted, "A&B - <ok> \x8F"},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><wctp-Operation><wctp-Confirmation>"
       "<wctp-Success successCode=\"200\" successText=\"\xCF\xF0\xE8\xED\xFF\xF2\xEE\"/></wctp-Confirmation>"
       "</wctp-Operation>",
       WctpAnswerKind::kSuccess, 200, PageOutcome::kAccepted, "\x8F\xE0\xA8\xAD\xEF\xE2\xAE"},
      // Line ends in the carrier's words become blanks: the log keeps one line.
      {Wrapped("<wctp-Confirmation><wctp-Success successCode=\"200\" successText=\"Ok\">\n  queued\r\n"
               "</wctp-Success></wctp-Confirmation>"),
       WctpAnswerKind::kSuccess, 200, PageOutcome::kAccepted, "Ok - queued"},
      // Answers that say nothing certain: the carrier may have the page.
      {Wrapped("<wctp-Confirmation><wctp-Success successCode=\"403\"/></wctp-Confirmation>"),
       WctpAnswerKind::kSuccess, 403, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"200\"/></wctp-Confirmation>"),
       WctpAnswerKind::kFailure, 200, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation><wctp-Success successText=\"no code\"/></wctp-Confirmation>"),
       WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation><wctp-Success successCode=\"2OO\"/></wctp-Confirmation>"),
       WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation><wctp-Failure errorCode=\"4030000\"/></wctp-Confirmation>"),
       WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation/>"), WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
      {Wrapped("<a><b><wctp-Success successCode=\"200\"/></b></a>"), WctpAnswerKind::kUnreadable, 0,
       PageOutcome::kUnknown, ""},
      {"<other><wctp-Success successCode=\"200\"/></other>", WctpAnswerKind::kUnreadable, 0,
       PageOutcome::kUnknown, ""},
      {"Thank you for your page!", WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
      {Wrapped("<wctp-Confirmation><wctp-Success successCode=\"200\">"), WctpAnswerKind::kUnreadable, 0,
       PageOutcome::kUnknown, ""},
      {"", WctpAnswerKind::kUnreadable, 0, PageOutcome::kUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const WctpAnswer answer = Read(c.body);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(JudgePage(Answered(200), answer), c.outcome);
    EXPECT_EQ(CarrierWords(answer), c.words);
  }
}

// The reverse of the table above: one accepted answer is held fixed and the exchange varies. In
// each row the exchange outweighs the success in the body.
TEST(WctpAnswerTest, WhatTheExchangeCameToDecidesBeforeAnyAnswer) {
  const WctpAnswer accepted = Read(Wrapped("<wctp-Confirmation><wctp-Success successCode=\"200\"/>"
                                           "</wctp-Confirmation>"));
  // Without this baseline the rows below could pass merely because the answer was not an accepted
  // one, so the test stops here if it fails.
  ASSERT_EQ(JudgePage(Answered(200), accepted), PageOutcome::kAccepted);
  struct Case {
    HttpOutcome http;
    // The HTTP status, not the carrier's code: 403 here gives kNotSent, while errorCode 403 inside
    // an answer with status 200 gives kRefused. It is 0 in the rows where no HTTP answer came.
    int status;
    PageOutcome outcome;
  } cases[] = {
      {HttpOutcome::kAnswered, 500, PageOutcome::kNotSent},
      {HttpOutcome::kAnswered, 403, PageOutcome::kNotSent},
      {HttpOutcome::kAnswered, 302, PageOutcome::kNotSent},
      {HttpOutcome::kAnswered, 201, PageOutcome::kNotSent},
      {HttpOutcome::kUnusable, 0, PageOutcome::kNotSent},
      {HttpOutcome::kConnectFailed, 0, PageOutcome::kNotSent},
      {HttpOutcome::kTimedOutBeforeSending, 0, PageOutcome::kNotSent},
      {HttpOutcome::kCertificateRejected, 0, PageOutcome::kNotSent},
      {HttpOutcome::kLostAfterSending, 0, PageOutcome::kUnknown},
      {HttpOutcome::kNoAnswer, 0, PageOutcome::kUnknown},
  };
  for (const Case& c : cases) {
    HttpResult exchange;
    exchange.outcome = c.http;
    exchange.status = c.status;
    EXPECT_EQ(JudgePage(exchange, accepted), c.outcome) << static_cast<int>(c.http) << " " << c.status;
  }
}

// What the parser refuses: the answer is then unreadable, never half read.
TEST(XmlParserTest, RefusesEntityDeclarationsDeepNestingAndBrokenDocuments) {
  // Entity c stands for ten of b, each b for ten of a, and a is ten letters, so errorText would
  // grow to 1000 characters. The document has to be refused, not expanded.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE wctp-Operation [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<wctp-Operation><wctp-Failure errorCode=\"403\" errorText=\"&c;\"/></wctp-Operation>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE wctp-Operation [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<wctp-Operation><wctp-Failure errorCode=\"403\">&x;</wctp-Failure></wctp-Operation>";
  // One level more than the limit, with every tag closed, so that depth is the one reason to
  // refuse it. The string after it stops exactly at the limit and must parse, which pins the
  // boundary from both sides.
  std::string deep;
  for (int i = 0; i < platform::kDeepestXml + 1; ++i) deep += "<a>";
  for (int i = 0; i < platform::kDeepestXml + 1; ++i) deep += "</a>";
  std::string deepest_allowed;
  for (int i = 0; i < platform::kDeepestXml; ++i) deepest_allowed += "<a>";
  for (int i = 0; i < platform::kDeepestXml; ++i) deepest_allowed += "</a>";
  // The short ones are an element closed by the wrong tag, two root elements, a byte order mark
  // with no document after it, and the control character U+0001, which XML 1.0 does not allow.
  for (const std::string& refused : {bomb, external, deep, std::string("<a><b></a>"), std::string("<a/><b/>"),
                                     std::string("\xEF\xBB\xBF"), std::string("<a>\x01</a>")}) {
    EXPECT_FALSE(platform::Current().xml->Parse(refused).has_value()) << refused;
  }
  EXPECT_TRUE(platform::Current().xml->Parse(deepest_allowed).has_value());
}

TEST(XmlParserTest, ReadsNamesAttributesAndTextInOrder) {
  const std::optional<platform::XmlElement> root =
      platform::Current().xml->Parse("<r x=\"1\" y='&lt;2&gt;'>one<c/>two<d z=\"\xD0\x81\">three</d></r>");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->name, "r");
  ASSERT_EQ(root->attributes.size(), 2u);
  EXPECT_EQ(root->attributes[0], (std::pair<std::string, std::string>{"x", "1"}));
  // References are already resolved in the value. Attribute returns a pointer, null for a name
  // that is not there, as the next check shows, so it may be dereferenced only for a name known to
  // exist.
  EXPECT_EQ(*root->Attribute("y"), "<2>");
  EXPECT_EQ(root->Attribute("z"), nullptr);
  // An element's text joins its own pieces with nothing between them and leaves out what its
  // children hold: "three" belongs to d.
  EXPECT_EQ(root->text, "onetwo");
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].name, "c");
  // Still the two UTF-8 bytes of U+0401: the parser does not convert to code page 866, the form in
  // which the answer table expects the carrier's words.
  EXPECT_EQ(*root->children[1].Attribute("z"), "\xD0\x81");
  EXPECT_EQ(root->children[1].text, "three");
}

}  // namespace
}  // namespace velqo
