// What an exchange with a carrier means for a page's result, the words that
// the boxes and the log give it, the host a URL names, and a page as the
// outbox keeps it.
#include "wctp/wctp_verdict.h"

#include <gtest/gtest.h>

#include <string>

#include "wctp/wctp_page.h"

namespace velqo {
namespace {

using platform::HttpOutcome;

// JudgePage sets the outcome here as it does for real exchanges, so the table tests the judge and
// the wording together. The default detail is a phrase the cases can find again in the verdict's
// words.
WctpResult Exchange(HttpOutcome http, int status = 0, std::string detail = "the library's words") {
  WctpResult result;
  result.exchange.outcome = http;
  result.exchange.status = status;
  result.exchange.detail = std::move(detail);
  // The answer still has its default value here, so this judgement rests on the HTTP outcome and
  // status alone.
  result.outcome = JudgePage(result.exchange, result.answer);
  return result;
}

// Builds an exchange that carried a WCTP answer: HTTP 200, no detail, and the answer's kind, code
// and words filled in afterwards.
WctpResult Answer(WctpAnswerKind kind, int code, std::string code_text, std::string content = "") {
  WctpResult result = Exchange(HttpOutcome::kAnswered, 200, "");
  result.answer = {kind, code, std::move(code_text), std::move(content)};
  // Judged a second time because Exchange() judged before the answer was filled in. Without this
  // the result would keep the outcome of a 200 that has no WCTP answer.
  result.outcome = JudgePage(result.exchange, result.answer);
  return result;
}

// The outcomes turn on whether the carrier can have the page. A failure before the body went out
// is kNotSent, a loss or silence after it is kUnknown, and a WCTP failure is a permanent refusal
// for 302, 403 and 599 but kNotSent for 601. A success that carries 403 contradicts itself and
// stays kUnknown.
TEST(WctpVerdictTest, EachEndOfAnExchangeAsAResult) {
  WctpResult not_xml = Exchange(HttpOutcome::kAnswered, 200, "");
  // The body goes in after the outcome was judged, and only the wording is expected to show it. CR
  // and LF each become one space, which is why the expected text has two spaces after "you".
  not_xml.exchange.body = "Thank you\r\nfor your page!";
  // The code text is three Cyrillic letters in UTF-8, six bytes, and is expected back as three
  // CP866 bytes. The tab and the line feed around "no" disappear from the expected words.
  WctpResult cyrillic = Answer(WctpAnswerKind::kFailure, 403, "\xD0\x9D\xD0\xB5\xD1\x82", "\tno\n");
  const struct Case {
    const char* name;
    WctpResult result;
    Outcome outcome;
    Cause cause;
    std::string words;
    std::string text;
  } cases[] = {
      {"accepted", Answer(WctpAnswerKind::kSuccess, 200, "Accepted", "Message queued"), Outcome::kAccepted,
       Cause::kNone, "200 Accepted - Message queued", "200 Accepted - Message queued"},
      {"accepted without words", Answer(WctpAnswerKind::kSuccess, 201, ""), Outcome::kAccepted, Cause::kNone,
       "201", "201"},
      {"the request refused", Answer(WctpAnswerKind::kFailure, 302, "XML validation error"),
       Outcome::kRefusedPermanent, Cause::kServerWords, "302 XML validation error", "302 XML validation error"},
      {"the content refused, in the carrier's letters", cyrillic, Outcome::kRefusedPermanent, Cause::kServerWords,
       "403 \x8D\xA5\xE2 - no", "403 \x8D\xA5\xE2 - no"},
      {"the message refused", Answer(WctpAnswerKind::kFailure, 599, "Too long"), Outcome::kRefusedPermanent,
       Cause::kServerWords, "599 Too long", "599 Too long"},
      {"the carrier's own trouble", Answer(WctpAnswerKind::kFailure, 601, "Busy"), Outcome::kNotSent,
       Cause::kServerWords, "601 Busy", "601 Busy"},
      {"a success with a failure's code", Answer(WctpAnswerKind::kSuccess, 403, "Odd"), Outcome::kUnknown,
       Cause::kUnclearReply, "403 Odd", "403 Odd"},
      {"no WCTP answer", not_xml, Outcome::kUnknown, Cause::kUnclearReply,
       "HTTP 200 without a WCTP answer: Thank you  for your page!",
       "HTTP 200 without a WCTP answer: Thank you  for your page!"},
      {"HTTP 500", Exchange(HttpOutcome::kAnswered, 500), Outcome::kNotSent, Cause::kServerWords, "HTTP 500",
       "HTTP 500"},
      {"HTTP 302", Exchange(HttpOutcome::kAnswered, 302), Outcome::kNotSent, Cause::kServerWords, "HTTP 302",
       "HTTP 302"},
      {"no connection", Exchange(HttpOutcome::kConnectFailed), Outcome::kNotSent, Cause::kConnectFailed,
       "the library's words", "No connection: the library's words"},
      {"a name that does not resolve", Exchange(HttpOutcome::kUnresolved), Outcome::kNotSent, Cause::kUnresolved,
       "the library's words", "Cannot resolve the server's name: the library's words"},
      {"a time-out before the body", Exchange(HttpOutcome::kTimedOutBeforeSending), Outcome::kNotSent,
       Cause::kConnectFailed, "the library's words", "Timed out before sending: the library's words"},
      {"a certificate not trusted", Exchange(HttpOutcome::kCertificateRejected), Outcome::kNotSent,
       Cause::kCertificateRejected, "the library's words",
       "Certificate not trusted, nothing sent: the library's words"},
      {"an unusable URL", Exchange(HttpOutcome::kUnusable), Outcome::kNotSent, Cause::kUnusableAddress,
       "the library's words", "URL or certificates file unusable: the library's words"},
      {"lost after the body", Exchange(HttpOutcome::kLostAfterSending), Outcome::kUnknown, Cause::kNoReply,
       "the library's words", "Connection lost after sending: the library's words"},
      {"no answer after the body", Exchange(HttpOutcome::kNoAnswer, 0, "line\r\nbreak"), Outcome::kUnknown,
       Cause::kNoReply, "line  break", "No answer in time after sending: line  break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The command is handed through unchanged. For an exchange without an answer, `words` holds
    // just the library's detail, while WctpAnswerText puts the kind of failure before it; for an
    // answered one the two texts are equal.
    const PageVerdict verdict = WctpVerdict(c.result, "SubmitRequest");
    EXPECT_EQ(verdict.outcome, c.outcome);
    EXPECT_EQ(verdict.cause, c.cause);
    EXPECT_EQ(verdict.command, "SubmitRequest");
    EXPECT_EQ(verdict.words, c.words);
    EXPECT_EQ(WctpAnswerText(c.result), c.text);
    // Being answered is a matter of HTTP alone: a 500 or a page of plain text counts, although
    // neither holds a WCTP answer.
    EXPECT_EQ(WctpAnswered(c.result), c.result.exchange.outcome == HttpOutcome::kAnswered);
  }
}

TEST(WctpVerdictTest, LongWordsAreCutToOneLineOfSense) {
  WctpResult result = Exchange(HttpOutcome::kAnswered, 200, "");
  result.exchange.body = std::string(5000, 'x');
  // Of a body that is no WCTP answer 60 characters are kept, not counting the prefix.
  EXPECT_EQ(WctpAnswerText(result), "HTTP 200 without a WCTP answer: " + std::string(60, 'x'));
  const WctpResult wordy = Answer(WctpAnswerKind::kFailure, 403, std::string(1000, 'y'));
  // This limit holds for the words as a whole, the leading "403 " included.
  EXPECT_EQ(WctpVerdict(wordy, "SubmitRequest").words.size(), 200u);
}

// The three readers judge a URL separately. An unclosed bracket leaves the host empty though
// IsHttpUrl still accepts the URL, and a port of 99999 or 4a3 gives 0 while the host is still
// read. A missing or empty port falls back to the scheme's own, 443 or 80; user and password are
// dropped, and the host keeps its letter case.
TEST(WctpUrlTest, TheSchemeHostAndPortOfAUrl) {
  const struct {
    const char* url;
    bool http;
    const char* host;
    int port;
  } cases[] = {
      {"https://wctp.example.net/wctp", true, "wctp.example.net", 443},
      {"HTTPS://Wctp.Example.net:8443/wctp?x=1", true, "Wctp.Example.net", 8443},
      {"http://127.0.0.1:8080", true, "127.0.0.1", 8080},
      {"http://127.0.0.1/", true, "127.0.0.1", 80},
      {"https://user:pw@carrier.example/wctp", true, "carrier.example", 443},
      {"https://[::1]:8443/wctp", true, "::1", 8443},
      {"https://[::1]/wctp", true, "::1", 443},
      {"https://[::1/wctp", true, "", 443},
      {"https://carrier.example?x=y", true, "carrier.example", 443},
      {"https://carrier.example#top", true, "carrier.example", 443},
      {"https://carrier.example:/x", true, "carrier.example", 443},
      {"https://carrier.example:99999/x", true, "carrier.example", 0},
      {"https://carrier.example:4a3/x", true, "carrier.example", 0},
      {"https://", false, "", 443},
      {"http://", false, "", 80},
      {"ftp://carrier.example/", false, "carrier.example", 0},
      {"carrier.example/wctp", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsHttpUrl(c.url), c.http);
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlPort(c.url), c.port);
  }
}

TEST(WctpPageTest, AKeptPageComesBackWholeAndOnlyTheCodeIsSecret) {
  WctpValues values;
  values.url = "https://carrier.example/wctp";
  values.trusted_certificates = "/etc/carrier.pem";
  values.connect_timeout_ms = 3000;
  values.answer_timeout_ms = 4000;
  values.operation = WctpOperation::kSubmitClientMessage;
  values.version = WctpVersion::k1r2;
  values.doctype = true;
  values.sender_id = "noc";
  values.security_code = "Zq9code";
  values.recipient_id = "1001";
  // These bytes are not valid UTF-8, so the page has to keep the text byte for byte.
  values.text = "2/3 \x8F\xE0\xA8";
  values.message_id = "20261222063000-7";
  values.pause = 250;
  const PageValues page = WctpPageValues(values);
  // Checked in both directions: the security code must be marked secret, and no other value may
  // be, the sender's ID included.
  for (const PageValue& value : page.all()) EXPECT_EQ(value.secret, value.name == "security_code") << value.name;
  const std::optional<WctpValues> back = WctpValuesFrom(page);
  ASSERT_TRUE(back.has_value());
  // Comparing whole pages covers each value that WctpPageValues writes, so a field added to both
  // conversions is tested without a new line here.
  EXPECT_EQ(WctpPageValues(*back), page);
  EXPECT_EQ(back->operation, values.operation);
  EXPECT_EQ(back->version, values.version);
  EXPECT_TRUE(back->doctype);

  // What does not read is no page.
  for (const auto& [name, text] : {std::pair{"operation", "submit"}, std::pair{"version", "wctp-dtd-v2r0"},
                                   std::pair{"doctype", "2"}, std::pair{"pause", "soon"}}) {
    // Each round starts from the good page, so the one altered value must be what makes the
    // reading fail.
    PageValues broken = page;
    broken.Put(name, text);
    EXPECT_FALSE(WctpValuesFrom(broken).has_value()) << name;
  }
  // An empty page is refused too, not filled up with defaults.
  EXPECT_FALSE(WctpValuesFrom(PageValues{}).has_value());
}

}  // namespace
}  // namespace velqo
