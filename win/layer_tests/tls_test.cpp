// The line client with TLS through Schannel against the loopback mail
// servers of the Linux tests (tests/support/tls_mail_server.py), started by
// the test driver.
//
// VELQO_TEST_TLS holds the servers' ports as they printed them
// ({"starttls": P, ...}) and VELQO_TEST_TLS_DIR their folder, with the file
// ca.pem of the test authority and other.pem of the other one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// The key keeps its quotes, colon and blank, so in {"starttls": 4025} the name starttls finds
// "starttls": and atoi reads 4025, stopping at the brace. The server must print exactly this
// spacing. A name that is not there gives port 0.
struct Servers {
  std::string ports;
  std::string folder;

  int Port(const std::string& name) const {
    const std::string key = "\"" + name + "\": ";
    const std::size_t at = ports.find(key);
    return at == std::string::npos ? 0 : std::atoi(ports.c_str() + at + key.size());
  }
};

// Both variables have to be set; with either one unset the tests skip instead of failing.
std::optional<Servers> TheServers() {
  const char* ports = std::getenv("VELQO_TEST_TLS");
  const char* folder = std::getenv("VELQO_TEST_TLS_DIR");
  if (ports == nullptr || folder == nullptr) return std::nullopt;
  return Servers{ports, folder};
}

// Connect throws when it fails, port 0 included, so a server name that was not printed ends the
// test here.
std::unique_ptr<LineClient> Connected(const std::string& host, int port) {
  auto client = Sockets().CreateLineClient();
  client->SetHost(host);
  client->SetPort(port);
  client->Connect();
  return client;
}

// True once the last complete line has a blank after its three-digit code, which ends an SMTP
// reply; a hyphen there means more lines follow. In "250-A\r\n250 B\r\n" the search from index 11
// skips the closing line break and finds the one at 5, so the last line starts at 7 and index 10
// holds the blank. The size check comes first because the subtractions are unsigned.
bool EndsWithFinalLine(const std::string& data) {
  if (data.size() < 6 || data.compare(data.size() - 2, 2, "\r\n") != 0) return false;
  const std::size_t before = data.rfind("\r\n", data.size() - 3);
  const std::size_t start = before == std::string::npos ? 0 : before + 2;
  return data.size() - start > 5 && data[start + 3] == ' ';
}

// A read that fails, by time-out or close, ends the loop too, so the result may be partial or
// empty. The limit holds for each read, not for the whole reply.
std::string WholeReply(LineClient& client) {
  std::string data;
  while (!EndsWithFinalLine(data) && client.ReadReceived(&data, 3000)) {
  }
  return data;
}

// Takes the 220 reply to STARTTLS off the connection before returning, as the handshake must be
// the next thing read. It returns void because the ASSERT macros need that.
void AskForTls(LineClient& client) {
  ASSERT_EQ(WholeReply(client).substr(0, 4), "220 ");
  ASSERT_TRUE(client.SendLine("EHLO desk.example"));
  ASSERT_NE(WholeReply(client).find("STARTTLS"), std::string::npos);
  ASSERT_TRUE(client.SendLine("STARTTLS"));
  ASSERT_EQ(WholeReply(client).substr(0, 4), "220 ");
}

TEST(Win32Tls, TrustedSessionsCarryTheLines) {
  const std::optional<Servers> servers = TheServers();
  if (!servers) GTEST_SKIP() << "no TLS mail servers for this run";
  for (const char* name : {"implicit", "starttls"}) {
    for (const char* host : {"localhost", "127.0.0.1"}) {
      SCOPED_TRACE(std::string(name) + " " + host);
      auto client = Connected(host, servers->Port(name));
      const bool implicit = std::string(name) == "implicit";
      if (!implicit) AskForTls(*client);
      const TlsResult tls = client->StartTls({servers->folder + "\\ca.pem", 10000});
      EXPECT_EQ(tls.outcome, TlsOutcome::kTrusted) << tls.detail;
      EXPECT_EQ(tls.session.rfind("TLSv1.", 0), 0u) << tls.session;
      // With TLS from the first byte the greeting comes inside the session; after STARTTLS it was
      // already read in plain text and is not repeated.
      if (implicit) {
        EXPECT_EQ(WholeReply(*client).substr(0, 4), "220 ");
      }
      ASSERT_TRUE(client->SendLine("EHLO desk.example"));
      EXPECT_NE(WholeReply(*client).find("250-AUTH"), std::string::npos);
      ASSERT_TRUE(client->SendLine("QUIT"));
      EXPECT_EQ(WholeReply(*client).substr(0, 4), "221 ");
      std::string rest;
      // The server closes after its 221, and this read is what meets the close, so it comes before
      // the look at Connected.
      EXPECT_FALSE(client->ReadReceived(&rest, 3000));
      EXPECT_FALSE(client->Connected());
    }
  }
}

TEST(Win32Tls, CertificatesThatDoNotCheckOutSayWhy) {
  const std::optional<Servers> servers = TheServers();
  if (!servers) GTEST_SKIP() << "no TLS mail servers for this run";
  const std::string ca = servers->folder + "\\ca.pem";
  // Words is a piece of the detail that tells the reasons apart: an unknown issuer, an expired
  // certificate or a name that does not match.
  const struct {
    const char* server;
    const char* host;
    std::string trusted;
    const char* words;
  } cases[] = {
      {"other_ca", "localhost", ca, "issuer"},
      {"starttls", "localhost", servers->folder + "\\other.pem", "issuer"},
      {"starttls", "localhost", "", "issuer"},
      {"expired", "localhost", ca, "expired"},
      {"wrong_name", "localhost", ca, "mismatch"},
      {"wrong_name", "127.0.0.1", ca, "mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + c.host + " " + c.trusted);
    auto client = Connected(c.host, servers->Port(c.server));
    AskForTls(*client);
    const TlsResult tls = client->StartTls({c.trusted, 10000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kUntrusted);
    EXPECT_NE(tls.detail.find(c.words), std::string::npos) << tls.detail;
    // An untrusted certificate still leaves a working encrypted session, so the caller must look
    // at the outcome before sending anything private.
    ASSERT_TRUE(client->SendLine("EHLO desk.example"));
    EXPECT_NE(WholeReply(*client).find("250-AUTH"), std::string::npos);
  }
}

TEST(Win32Tls, NoSessionLeavesNothingConnected) {
  const std::optional<Servers> servers = TheServers();
  if (!servers) GTEST_SKIP() << "no TLS mail servers for this run";
  for (const char* name : {"drop_after_220", "not_tls_after_220", "inject_after_220"}) {
    SCOPED_TRACE(name);
    auto client = Connected("localhost", servers->Port(name));
    AskForTls(*client);
    // The extra plain text must have arrived before StartTls begins. Waiting does not take it off
    // the connection, so StartTls meets it and has to fail.
    if (std::string(name) == "inject_after_220") {
      ASSERT_TRUE(client->WaitForData(2000));
    }
    const TlsResult tls = client->StartTls({servers->folder + "\\ca.pem", 10000});
    EXPECT_EQ(tls.outcome, TlsOutcome::kFailed);
    EXPECT_FALSE(tls.detail.empty());
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->SendLine("EHLO desk.example"));
  }
  auto old = Connected("localhost", servers->Port("tls11_only"));
  const TlsResult refused = old->StartTls({servers->folder + "\\ca.pem", 10000});
  EXPECT_EQ(refused.outcome, TlsOutcome::kFailed) << refused.session;
  EXPECT_FALSE(old->Connected());

  // A missing authority file differs from a failed handshake: the outcome is kUnusable and the
  // connection stays up.
  auto client = Connected("localhost", servers->Port("starttls"));
  AskForTls(*client);
  const TlsResult tls = client->StartTls({servers->folder + "\\missing.pem", 10000});
  EXPECT_EQ(tls.outcome, TlsOutcome::kUnusable);
  EXPECT_TRUE(client->Connected());
}

}  // namespace
}  // namespace velqo::platform::win32
