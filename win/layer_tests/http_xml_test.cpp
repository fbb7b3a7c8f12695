// The HTTP client over WinHTTP against the loopback WCTP server of the test
// driver, and the XML parser over XmlLite.
//
// VELQO_TEST_WCTP holds the server's ports as it printed them
// ({"https": P, ...}) and VELQO_TEST_WCTP_DIR its folder, with the file
// ca.pem of the test authority and other.pem of the other one. The driver
// checks afterwards which requests reached the server, whole or cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

struct Server {
  std::string ports;
  std::string folder;

  int Port(const char* name) const {
    const std::string key = std::string("\"") + name + "\": ";
    const std::size_t at = ports.find(key);
    return at == std::string::npos ? 0 : std::atoi(ports.c_str() + at + key.size());
  }
  // wine matches a certificate to a host name, not to an address: the URLs
  // name localhost.
  std::string Url(const char* scheme, const char* port, const std::string& path) const {
    return std::string(scheme) + "://localhost:" + std::to_string(Port(port)) + path;
  }
};

std::optional<Server> TheServer() {
  const char* ports = std::getenv("VELQO_TEST_WCTP");
  const char* folder = std::getenv("VELQO_TEST_WCTP_DIR");
  if (ports == nullptr || folder == nullptr) return std::nullopt;
  return Server{ports, folder};
}

// A body the server reads the recipient of: the driver looks for it.
std::string Body(const std::string& recipient) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><wctp-Operation wctpVersion=\"wctp-dtd-v1r3\">"
         "<wctp-SubmitRequest><wctp-SubmitHeader submitTimestamp=\"2026-12-22T06:30:00\">"
         "<wctp-Originator senderID=\"layer\"/><wctp-Recipient recipientID=\"" +
         recipient +
         "\"/></wctp-SubmitHeader><wctp-Payload><wctp-Alphanumeric>\xD0\x9F</wctp-Alphanumeric></wctp-Payload>"
         "</wctp-SubmitRequest></wctp-Operation>";
}

// What a chain that does not lead to the file, found at the sending notice,
// comes to under wine.
constexpr char kClosedYetHeadWent[] =
    "; the request was closed before it went, yet its head went out; the body did not";

TEST(Win32Http, EachWayAnExchangeEnds) {
  const std::optional<Server> server = TheServer();
  if (!server) GTEST_SKIP() << "no WCTP server for this run";
  const std::string ca = server->folder + "\\ca.pem";
  const std::string other = server->folder + "\\other.pem";
  const std::string system = "(the system's)";
  struct Case {
    const char* recipient;  // the driver expects exactly the answered, lost and unanswered ones
    std::string url;
    std::string trusted;
    HttpOutcome outcome;
    int status;
    const char* in_body;
    const char* in_detail = "";
  } cases[] = {
      {"answered", server->Url("https", "https", "/ok"), ca, HttpOutcome::kAnswered, 200,
       "Message queued for answered"},
      {"refused", server->Url("https", "https", "/ok?refuse=refused"), ca, HttpOutcome::kAnswered, 200,
       "errorCode=\"403\""},
      {"plain", server->Url("http", "http", "/ok"), "", HttpOutcome::kAnswered, 200, "successCode=\"200\""},
      {"http500", server->Url("https", "https", "/http/500"), ca, HttpOutcome::kAnswered, 500, "Server trouble"},
      {"other-trusted", server->Url("https", "other_ca", "/ok"), other, HttpOutcome::kAnswered, 200,
       "successCode=\"200\""},
      {"cut", server->Url("https", "https", "/cut"), ca, HttpOutcome::kLostAfterSending, 0, ""},
      {"silent", server->Url("https", "https", "/silent"), ca, HttpOutcome::kNoAnswer, 0, ""},
      // wine gives the sending notice with the server's certificate, takes
      // the closing of the request there, and writes its head all the same.
      {"foreign", server->Url("https", "other_ca", "/ok"), ca, HttpOutcome::kCertificateRejected, 0, "",
       kClosedYetHeadWent},
      {"only-other", server->Url("https", "https", "/ok"), other, HttpOutcome::kCertificateRejected, 0, "",
       kClosedYetHeadWent},
      {"stall", server->Url("https", "stall", "/ok"), ca, HttpOutcome::kTimedOutBeforeSending, 0, ""},
      {"closed", server->Url("https", "closed", "/ok"), ca, HttpOutcome::kConnectFailed, 0, ""},
      {"ftp", "ftp://localhost/ok", ca, HttpOutcome::kUnusable, 0, ""},
      {"no-file", server->Url("https", "https", "/ok"), server->folder + "\\missing.pem", HttpOutcome::kUnusable,
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipient);
    HttpRequest request;
    request.url = c.url;
    request.content_type = "text/xml";
    request.body = Body(c.recipient);
    request.trusted_certificates = c.trusted;
    request.connect_timeout_ms = 2000;
    request.answer_timeout_ms = 1500;
    const DWORD started = GetTickCount();
    const HttpResult result = Http().Post(request);
    EXPECT_EQ(result.outcome, c.outcome) << result.detail;
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.body.find(c.in_body), std::string::npos) << result.body;
    EXPECT_NE(result.detail.find(c.in_detail), std::string::npos) << result.detail;
    if (c.outcome != HttpOutcome::kAnswered) {
      EXPECT_FALSE(result.detail.empty());
    }
    EXPECT_LT(GetTickCount() - started, 15000u);
  }
}

// Without a file, the system's authorities decide: the test's is not among
// them. wine refuses the TLS session with a failed secure channel, without the
// secure-failure notice that would name the certificate; nothing is posted
// either way.
TEST(Win32Http, TheSystemsAuthoritiesDoNotKnowTheTestsOne) {
  const std::optional<Server> server = TheServer();
  if (!server) GTEST_SKIP() << "no WCTP server for this run";
  HttpRequest request;
  request.url = server->Url("https", "https", "/ok");
  request.content_type = "text/xml";
  request.body = Body("system");
  request.connect_timeout_ms = 2000;
  request.answer_timeout_ms = 1500;
  const HttpResult result = Http().Post(request);
  EXPECT_TRUE(result.outcome == HttpOutcome::kCertificateRejected || result.outcome == HttpOutcome::kConnectFailed)
      << static_cast<int>(result.outcome) << " " << result.detail;
}

TEST(Win32Xml, ReadsNamesAttributesAndTextInOrder) {
  const std::optional<XmlElement> root =
      Xml().Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r SYSTEM \"http://dtd.example/r.dtd\">\n"
                  "<r x=\"1\" y='&lt;2&gt;'>one<c/>two<d z=\"\xD0\x81\"><![CDATA[<3>]]></d></r>");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->name, "r");
  ASSERT_EQ(root->attributes.size(), 2u);
  EXPECT_EQ(root->attributes[0].first, "x");
  EXPECT_EQ(root->attributes[0].second, "1");
  EXPECT_EQ(*root->Attribute("y"), "<2>");
  EXPECT_EQ(root->text, "onetwo");
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].name, "c");
  EXPECT_EQ(*root->children[1].Attribute("z"), "\xD0\x81");
  EXPECT_EQ(root->children[1].text, "<3>");
}

TEST(Win32Xml, RefusesDeclarationsDeepNestingAndBrokenDocuments) {
  std::string deep, deepest_allowed;
  for (int i = 0; i <= kDeepestXml; ++i) deep = "<a>" + deep + "</a>";
  for (int i = 0; i < kDeepestXml; ++i) deepest_allowed = "<a>" + deepest_allowed + "</a>";
  const std::string refused[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>",
      deep,
      "<a><b></a>",
      "<a/><b/>",
      "",
      "Thank you for your page!",
      "<a>\x01</a>",
  };
  for (const std::string& document : refused) {
    EXPECT_FALSE(Xml().Parse(document).has_value()) << document;
  }
  EXPECT_TRUE(Xml().Parse(deepest_allowed).has_value());
}

}  // namespace
}  // namespace velqo::platform::win32
