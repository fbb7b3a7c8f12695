// Pages posted to a loopback WCTP server over HTTPS and plain HTTP: what the
// carrier received, document by document, and what became of each page.
#include "wctp/wctp_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_http.h"
#include "support/fake_platform.h"
#include "support/fault_platform.h"
#include "support/scoped_env.h"
#include "support/wctp_server.h"
#include "support/wctp_structure.h"
#include "wctp/wctp_document.h"

namespace velqo::testing {
namespace {

using platform::HttpOutcome;

// "Привет" in CP866 and in UTF-8.
const std::string kPrivet866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
// The same six letters take 6 bytes in CP866 and 12 in UTF-8, so a body that carried the page's
// bytes unconverted could not match.
const std::string kPrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

// Short waits: every server here is on this machine.
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 1500;

// One server serves the whole suite, and its list of requests grows from test to test. Each test
// therefore remembers how long the list was when it began and looks only at what came after.
class WctpExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new WctpServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // After a test that posted three documents, for example, the next one starts with seen_ at 3 and
  // Arrived() leaves those three out.
  WctpExchangeTest() : seen_(server_->Requests().size()) {}

  const WctpServer& server() const { return *server_; }

  // Page() and Expected() are a pair: the same values, with the text in CP866 on the way in and in
  // UTF-8 on the way out. A value changed in one has to be changed in the other.
  static WctpPage Page(const std::string& recipient) {
    WctpPage page;
    page.timestamp = {.day = 22, .month = 12, .hour = 6, .minute = 30, .second = 0, .year = 2026};
    page.message_id = "20261222063000-" + recipient;
    page.sender_id = "noc@example.net";
    page.security_code = "Zq9code";
    page.recipient_id = recipient;
    // The angle brackets and the ampersand have to be escaped in the XML, so a document that
    // pasted the text in as it is would not give this text back.
    page.text = kPrivet866 + " <db1> & more";
    return page;
  }

  static ExpectedPage Expected(const std::string& recipient) {
    ExpectedPage expected;
    expected.sender_id = "noc@example.net";
    expected.security_code = "Zq9code";
    expected.message_id = "20261222063000-" + recipient;
    expected.recipient_id = recipient;
    expected.text = kPrivetUtf8 + " <db1> & more";
    return expected;
  }

  // Trusts the test authority's file by default; the cases about certificates replace or clear
  // that afterwards.
  WctpCarrier Carrier(const std::string& url) const {
    WctpCarrier carrier;
    carrier.url = url;
    carrier.trusted_certificates = server().TrustedFile();
    carrier.connect_timeout_ms = kConnectMs;
    carrier.answer_timeout_ms = kAnswerMs;
    return carrier;
  }

  // The requests that arrived since the test began.
  std::vector<CarrierRequest> Arrived() const {
    // Held in a local so that both iterators below come from the same container.
    std::vector<CarrierRequest> all = server().Requests();
    return std::vector<CarrierRequest>(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
  }

 private:
  // Static because gtest calls SetUpTestSuite before it builds the first fixture object.
  static WctpServer* server_;
  std::size_t seen_;
  NoProxyEnv no_proxy_;
};

WctpServer* WctpExchangeTest::server_ = nullptr;

// The query tells the server which id to refuse. Each id has its own exchange, so the 403 for 1002
// leaves 1003 to be accepted.
TEST_F(WctpExchangeTest, PagesForSeveralIdsOneRefused) {
  const std::vector<std::string> ids = {"1001", "1002", "1003"};
  std::vector<WctpResult> results;
  for (const std::string& id : ids) {
    results.push_back(ExchangeWctp(Carrier(server().Https("/ok?refuse=1002")), WctpDocument(Page(id))));
  }
  EXPECT_EQ(results[0].outcome, PageOutcome::kAccepted);
  // The words come without the number, which is held apart in answer.code.
  EXPECT_EQ(CarrierWords(results[0].answer), "Accepted - Message queued for 1001");
  EXPECT_EQ(results[1].outcome, PageOutcome::kRefused);
  EXPECT_EQ(results[1].answer.code, 403);
  EXPECT_EQ(CarrierWords(results[1].answer), "Invalid recipientID");
  EXPECT_EQ(results[2].outcome, PageOutcome::kAccepted);

  const std::vector<CarrierRequest> arrived = Arrived();
  // An assertion that ends the test, because the loop below indexes arrived by the ids.
  ASSERT_EQ(arrived.size(), 3u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(arrived[i].request_line, "POST /ok?refuse=1002 HTTP/1.1");
    EXPECT_EQ(arrived[i].Header("Content-Type"), "text/xml");
    ExpectWctpStructure(arrived[i].body, Expected(ids[i]), "id " + ids[i]);
  }
}

// Every way an exchange can end, each with what the carrier received.
TEST_F(WctpExchangeTest, EachWayAnExchangeEnds) {
  // The page's outcome and the HTTP outcome are given apart because one does not follow from the
  // other: an HTTP 200 appears below with pages accepted, refused, not sent and unknown.
  struct Case {
    std::string name;
    std::string url;
    std::string trusted;  // "" for the test authority's file
    PageOutcome outcome;
    HttpOutcome http;
    int status;
    std::size_t arrived;  // documents that reached the server
  };
  // Stands for an empty trusted_certificates. The empty string can't do that here, since in the
  // table it already means the test authority's file.
  const std::string none = "(the system's)";
  // Where nothing arrived, the page is not sent. Where the document arrived, the answer decides:
  // an HTTP error or a 601 still counts as not sent, a 502 inside the XML is a refusal, and an
  // answer that is missing, cut off or not XML leaves the page unknown, since the carrier may have
  // taken it. Status is 0 where no whole answer came.
  const Case cases[] = {
      {"accepted", server().Https("/ok"), "", PageOutcome::kAccepted, HttpOutcome::kAnswered, 200, 1},
      {"doctype in the answer", server().Https("/doctype"), "", PageOutcome::kAccepted, HttpOutcome::kAnswered, 200,
       1},
      {"600s answer", server().Https("/failure/601"), "", PageOutcome::kNotSent, HttpOutcome::kAnswered, 200, 1},
      {"500s answer", server().Https("/failure/502"), "", PageOutcome::kRefused, HttpOutcome::kAnswered, 200, 1},
      {"HTTP 500", server().Https("/http/500"), "", PageOutcome::kNotSent, HttpOutcome::kAnswered, 500, 1},
      {"HTTP 404", server().Https("/nowhere"), "", PageOutcome::kNotSent, HttpOutcome::kAnswered, 404, 1},
      {"not XML", server().Https("/notxml"), "", PageOutcome::kUnknown, HttpOutcome::kAnswered, 200, 1},
      {"answer cut off", server().Https("/cut"), "", PageOutcome::kUnknown, HttpOutcome::kLostAfterSending, 0, 1},
      {"never answers", server().Https("/silent"), "", PageOutcome::kUnknown, HttpOutcome::kNoAnswer, 0, 1},
      {"plain HTTP", server().Http("/ok"), "", PageOutcome::kAccepted, HttpOutcome::kAnswered, 200, 1},
      {"another authority", server().OtherAuthority("/ok"), "", PageOutcome::kNotSent,
       HttpOutcome::kCertificateRejected, 0, 0},
      {"trusting only the other authority", server().Https("/ok"), server().OtherAuthorityFile(),
       PageOutcome::kNotSent, HttpOutcome::kCertificateRejected, 0, 0},
      {"the other authority trusted", server().OtherAuthority("/ok"), server().OtherAuthorityFile(),
       PageOutcome::kAccepted, HttpOutcome::kAnswered, 200, 1},
      {"the system's authorities", server().Https("/ok"), none, PageOutcome::kNotSent,
       HttpOutcome::kCertificateRejected, 0, 0},
      {"handshake never comes", server().Stalling("/ok"), "", PageOutcome::kNotSent,
       HttpOutcome::kTimedOutBeforeSending, 0, 0},
      {"nothing listens", server().Closed("/ok"), "", PageOutcome::kNotSent, HttpOutcome::kConnectFailed, 0, 0},
      {"no such name", "https://no-such-host.invalid/wctp", "", PageOutcome::kNotSent, HttpOutcome::kUnresolved,
       0, 0},
      {"not HTTP", "ftp://127.0.0.1/wctp", "", PageOutcome::kNotSent, HttpOutcome::kUnusable, 0, 0},
      {"no certificates file", server().Https("/ok"), "/nonexistent/ca.pem", PageOutcome::kNotSent,
       HttpOutcome::kUnusable, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arrived() counts from the start of the test, so each case subtracts what the earlier cases
    // left.
    const std::size_t before = Arrived().size();
    WctpCarrier carrier = Carrier(c.url);
    if (c.trusted == none) {
      carrier.trusted_certificates.clear();
    } else if (!c.trusted.empty()) {
      carrier.trusted_certificates = c.trusted;
    }
    const auto started = std::chrono::steady_clock::now();
    const WctpResult result = ExchangeWctp(carrier, WctpDocument(Page("1001")));
    // Covers the exchange alone. The limit below comes to 2000 + 2 * 1500 + 5000 = 10000 ms, the
    // last 5000 being slack for a slow machine.
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.exchange.outcome, c.http) << result.exchange.detail;
    EXPECT_EQ(result.exchange.status, c.status);
    if (c.http != HttpOutcome::kAnswered) {
      EXPECT_FALSE(result.exchange.detail.empty());
    }
    // Every wait is bounded by the time-outs, not by the defaults.
    EXPECT_LT(took, std::chrono::milliseconds(kConnectMs + 2 * kAnswerMs + 5000));
    const std::vector<CarrierRequest> arrived = Arrived();
    // On a mismatch this leaves the whole test, not just the case, so back() below is not reached
    // with an empty list.
    ASSERT_EQ(arrived.size() - before, c.arrived);
    if (c.arrived == 1) {
      ExpectWctpStructure(arrived.back().body, Expected("1001"), c.name);
    }
  }
}

// The page differs from the others only in its operation, and the structure check is told so
// through expected.client.
TEST_F(WctpExchangeTest, ATransientClientsMessage) {
  WctpPage page = Page("2001");
  page.operation = WctpOperation::kSubmitClientMessage;
  const WctpResult result = ExchangeWctp(Carrier(server().Https("/client")), WctpDocument(page));
  EXPECT_EQ(result.outcome, PageOutcome::kAccepted);
  ExpectedPage expected = Expected("2001");
  expected.client = true;
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u);
  ExpectWctpStructure(arrived[0].body, expected, "client");
}

TEST_F(WctpExchangeTest, ALongMessageGoesInOneRequestWithoutWaitingForContinue) {
  WctpPage page = Page("3001");
  // Adds 1800 bytes of CP866, which become 3600 bytes of UTF-8 in the document.
  for (int i = 0; i < 300; ++i) page.text += kPrivet866;
  ExpectedPage expected = Expected("3001");
  for (int i = 0; i < 300; ++i) expected.text += kPrivetUtf8;
  const WctpResult result = ExchangeWctp(Carrier(server().Https("/ok")), WctpDocument(page));
  EXPECT_EQ(result.outcome, PageOutcome::kAccepted);
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u);
  // With larger bodies an HTTP client may send "Expect: 100-continue" and hold the body back until
  // the server replies. A server that doesn't reply to it would cost a wait on each long page.
  EXPECT_EQ(arrived[0].Header("Expect"), "");
  ExpectWctpStructure(arrived[0].body, expected, "long");
}

// The proxy that the environment names carries the request.
TEST_F(WctpExchangeTest, GoesThroughTheProxyThatTheEnvironmentNames) {
  // The loopback server plays the proxy here, so the request lands in the same list as the others.
  const std::string proxy = server().Http("");
  ScopedEnv through("http_proxy", proxy);
  ScopedEnv none("no_proxy", std::nullopt);
  // The .invalid domain is reserved and does not resolve, so the request can reach the server only
  // by way of the proxy.
  WctpCarrier carrier = Carrier("http://carrier.invalid/ok");
  const WctpResult result = ExchangeWctp(carrier, WctpDocument(Page("4001")));
  EXPECT_EQ(result.outcome, PageOutcome::kAccepted) << result.exchange.detail;
  const std::vector<CarrierRequest> arrived = Arrived();
  ASSERT_EQ(arrived.size(), 1u);
  // A proxy is given the whole URL in the request line; sent straight to a server, it would read
  // "POST /ok HTTP/1.1".
  EXPECT_EQ(arrived[0].request_line, "POST http://carrier.invalid/ok HTTP/1.1");
}

// The two faults lie on either side of the sending. Before it, the page may be posted again; after
// it, the carrier has the document and only the reading of its answer failed, so the result must
// not be "not sent".
TEST_F(WctpExchangeTest, APostThatFailsPostsNothingAndAnAnswerNotReadIsUnknown) {
  FaultyPlatform faults(platform::Platform{});
  ScopedPlatform use(faults.services());
  faults.plan.FailAt("post", 1);
  EXPECT_EQ(ExchangeWctp(Carrier(server().Https("/ok")), WctpDocument(Page("5001"))).outcome,
            PageOutcome::kNotSent);
  // Shows that the planned fault was reached, so the outcome above is not due to some other
  // failure.
  EXPECT_TRUE(faults.plan.fired());
  EXPECT_EQ(Arrived().size(), 0u);
  faults.plan.FailAt("parse xml", 1);
  EXPECT_EQ(ExchangeWctp(Carrier(server().Https("/ok")), WctpDocument(Page("5002"))).outcome,
            PageOutcome::kUnknown);
  EXPECT_TRUE(faults.plan.fired());
  // Only the second exchange adds a request; the first left the count at 0.
  EXPECT_EQ(Arrived().size(), 1u);
}

TEST(WctpExchangeRequestTest, PostsTheDocumentAsXmlWithTheCarriersSettings) {
  FakeHttp http;
  platform::Platform fake;
  fake.http = &http;
  // Declared after http and fake, so it is destroyed before the objects it points the code to.
  ScopedPlatform use(fake);
  WctpCarrier carrier;
  carrier.url = "https://wctp.example.net/wctp";
  carrier.trusted_certificates = "/etc/carrier-ca.pem";
  // Two different numbers, so that time-outs passed in each other's place would show.
  carrier.connect_timeout_ms = 1234;
  carrier.answer_timeout_ms = 5678;
  // The carrier's successCode stands inside the XML, apart from the HTTP status given as the first
  // argument.
  http.Answer(200, "<wctp-Operation><wctp-Confirmation><wctp-Success successCode=\"200\"/></wctp-Confirmation>"
                   "</wctp-Operation>");
  EXPECT_EQ(ExchangeWctp(carrier, "<doc/>").outcome, PageOutcome::kAccepted);
  ASSERT_EQ(http.requests.size(), 1u);
  const platform::HttpRequest& request = http.requests[0];
  EXPECT_EQ(request.url, carrier.url);
  EXPECT_EQ(request.content_type, "text/xml");
  EXPECT_EQ(request.body, "<doc/>");
  EXPECT_EQ(request.trusted_certificates, carrier.trusted_certificates);
  EXPECT_EQ(request.connect_timeout_ms, 1234);
  EXPECT_EQ(request.answer_timeout_ms, 5678);
}

TEST(WctpExchangeRequestTest, PlainHttpIsToldApart) {
  // The scheme is matched without regard to case, and neither a path nor a port is needed.
  for (const char* plain : {"http://wctp.example.net/wctp", "HTTP://x", "Http://x:80/"}) {
    EXPECT_TRUE(IsPlainHttp(plain)) << plain;
  }
  for (const char* other : {"https://wctp.example.net/wctp", "http:/x", "ftp://x", "", "http"}) {
    EXPECT_FALSE(IsPlainHttp(other)) << other;
  }
}

}  // namespace
}  // namespace velqo::testing
