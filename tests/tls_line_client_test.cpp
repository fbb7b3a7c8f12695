// The operating system's line client with TLS, against real mail servers on
// loopback that speak TLS from the first byte or after STARTTLS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/script_server.h"
#include "support/temp_dir.h"
#include "support/tls_mail_server.h"

namespace velqo::testing {
namespace {

using platform::TlsOutcome;

std::unique_ptr<platform::LineClient> ClientFor(const std::string& host, int port) {
  auto client = platform::DefaultPlatform().network->CreateLineClient();
  client->SetHost(host);
  client->SetPort(port);
  return client;
}

// True when `data` ends with the last line of a reply ("NNN text" and CR LF).
bool EndsWithFinalLine(const std::string& data) {
  if (data.size() < 6 || data.compare(data.size() - 2, 2, "\r\n") != 0) return false;
  const std::size_t before = data.rfind("\r\n", data.size() - 3);
  const std::size_t start = before == std::string::npos ? 0 : before + 2;
  return data.size() - start > 5 && data[start + 3] == ' ';
}

// One whole reply, or what came of it before a read found nothing for two seconds.
std::string WholeReply(platform::LineClient& client) {
  std::string data;
  while (!EndsWithFinalLine(data) && client.ReadReceived(&data, 2000)) {
  }
  return data;
}

// The greeting and the EHLO, then STARTTLS answered 220.
void AskForTls(platform::LineClient& client) {
  ASSERT_EQ(WholeReply(client).substr(0, 4), "220 ");
  ASSERT_TRUE(client.SendLine("EHLO desk.example"));
  ASSERT_NE(WholeReply(client).find("STARTTLS"), std::string::npos);
  ASSERT_TRUE(client.SendLine("STARTTLS"));
  ASSERT_EQ(WholeReply(client).substr(0, 4), "220 ");
}

class TlsLineClientTest : public ::testing::Test {
 protected:
  TlsMailServer servers_;
};

TEST_F(TlsLineClientTest, TrustedSessionsFromTheFirstByteOrAfterStarttlsCarryTheLines) {
  struct Case {
    const char* server;
    const char* host;
  };
  for (const Case& c : {Case{"implicit", "localhost"}, Case{"implicit", "127.0.0.1"}, Case{"starttls", "localhost"},
                        Case{"starttls", "127.0.0.1"}}) {
    SCOPED_TRACE(std::string(c.server) + " " + c.host);
    auto client = ClientFor(c.host, servers_.Port(c.server));
    ASSERT_NO_THROW(client->Connect());
    const bool implicit = std::string(c.server) == "implicit";
    if (!implicit) AskForTls(*client);
    const platform::TlsResult tls = client->StartTls({servers_.TrustedFile(), 5000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kTrusted) << tls.detail;
    EXPECT_EQ(tls.session.rfind("TLSv1.", 0), 0u) << tls.session;
    EXPECT_NE(tls.session, "TLSv1.1");
    if (implicit) {
      EXPECT_EQ(WholeReply(*client).substr(0, 4), "220 ");
    }
    ASSERT_TRUE(client->SendLine("EHLO desk.example"));
    // AUTH is offered inside TLS only: the line went through the session.
    const std::string ehlo = WholeReply(*client);
    EXPECT_NE(ehlo.find("250-AUTH"), std::string::npos) << ehlo;
    EXPECT_EQ(ehlo.find("STARTTLS"), std::string::npos) << ehlo;
    ASSERT_TRUE(client->SendLine("QUIT"));
    EXPECT_EQ(WholeReply(*client).substr(0, 4), "221 ");
    // The server closes after QUIT: the end of the session is seen as a closed connection.
    EXPECT_TRUE(client->WaitForData(2000));
    std::string rest;
    EXPECT_FALSE(client->ReadReceived(&rest, 2000));
    EXPECT_FALSE(client->Connected());
    client->Disconnect();
  }
}

TEST_F(TlsLineClientTest, CertificatesThatDoNotCheckOutKeepTheSessionAndSayWhy) {
  struct Case {
    const char* server;
    const char* host;
    std::string trusted;  // "" for the system's
    const char* words;    // in the library's reason
  };
  const Case cases[] = {
      {"other_ca", "localhost", servers_.TrustedFile(), "issuer"},
      {"starttls", "localhost", servers_.OtherAuthorityFile(), "issuer"},
      {"starttls", "localhost", "", "issuer"},  // the test authority is none of the system's
      {"expired", "localhost", servers_.TrustedFile(), "expired"},
      {"wrong_name", "localhost", servers_.TrustedFile(), "mismatch"},
      {"wrong_name", "127.0.0.1", servers_.TrustedFile(), "mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + c.host + " " + c.trusted);
    auto client = ClientFor(c.host, servers_.Port(c.server));
    ASSERT_NO_THROW(client->Connect());
    AskForTls(*client);
    const platform::TlsResult tls = client->StartTls({c.trusted, 5000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kUntrusted);
    EXPECT_NE(tls.detail.find(c.words), std::string::npos) << tls.detail;
    // The caller decides what the session may carry: it works all the same.
    ASSERT_TRUE(client->SendLine("EHLO desk.example"));
    EXPECT_NE(WholeReply(*client).find("250-AUTH"), std::string::npos);
  }
}

TEST_F(TlsLineClientTest, NoSessionLeavesNothingConnected) {
  struct Case {
    const char* server;
    int pause_ms;       // after the 220, before the handshake
    const char* words;  // in the reason
  };
  for (const Case& c : {Case{"drop_after_220", 0, ""}, Case{"not_tls_after_220", 0, ""},
                        Case{"inject_after_220", 600, "before the TLS handshake"}}) {
    SCOPED_TRACE(c.server);
    auto client = ClientFor("localhost", servers_.Port(c.server));
    ASSERT_NO_THROW(client->Connect());
    AskForTls(*client);
    if (c.pause_ms > 0) {
      ASSERT_TRUE(client->WaitForData(c.pause_ms * 2));
    }
    const platform::TlsResult tls = client->StartTls({servers_.TrustedFile(), 5000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kFailed);
    EXPECT_FALSE(tls.detail.empty());
    EXPECT_NE(tls.detail.find(c.words), std::string::npos) << tls.detail;
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->SendLine("EHLO desk.example"));
    std::string data;
    EXPECT_FALSE(client->ReadReceived(&data, 0));
  }
}

TEST_F(TlsLineClientTest, AServerWithNothingAfterTls11GetsNoSession) {
  auto client = ClientFor("localhost", servers_.Port("tls11_only"));
  ASSERT_NO_THROW(client->Connect());
  const platform::TlsResult tls = client->StartTls({servers_.TrustedFile(), 5000});
  EXPECT_EQ(tls.outcome, TlsOutcome::kFailed) << tls.session;
  EXPECT_FALSE(client->Connected());
}

TEST_F(TlsLineClientTest, AnUnusableTrustFileSendsNothingAndKeepsTheConnection) {
  TempDir folder;
  WriteFile(folder.File("empty.pem"), "no certificate here\n");
  for (const std::string& file : {folder.File("missing.pem"), folder.File("empty.pem")}) {
    SCOPED_TRACE(file);
    auto client = ClientFor("localhost", servers_.Port("starttls"));
    ASSERT_NO_THROW(client->Connect());
    AskForTls(*client);
    const platform::TlsResult tls = client->StartTls({file, 5000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kUnusable);
    EXPECT_NE(tls.detail.find(file), std::string::npos) << tls.detail;
    EXPECT_TRUE(client->Connected());
  }
}

TEST(TlsLineClientLimitTest, AHandshakeWithASilentServerEndsInTime) {
  ScriptServer server;
  server.Greet(Reply::Never());
  auto client = ClientFor(server.host(), server.port());
  client->Connect();
  const platform::TlsResult tls = client->StartTls({"", 200});
  EXPECT_EQ(tls.outcome, TlsOutcome::kFailed);
  EXPECT_NE(tls.detail.find("in time"), std::string::npos) << tls.detail;
  EXPECT_FALSE(client->Connected());
}

}  // namespace
}  // namespace velqo::testing
