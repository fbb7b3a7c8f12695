// The operating system's line client against a real loopback server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/script_server.h"

namespace velqo::testing {
namespace {

// Hands back a client that is not connected yet, so that each test can check the state before
// Connect and what Connect itself throws.
std::unique_ptr<platform::LineClient> ClientFor(const std::string& host, int port) {
  auto client = platform::DefaultPlatform().network->CreateLineClient();
  client->SetHost(host);
  client->SetPort(port);
  return client;
}

// Reads until `expected` bytes came or a read finds nothing within a second.
std::string ReadAtLeast(platform::LineClient& client, std::size_t expected) {
  std::string data;
  // TCP may deliver one reply in several pieces, so a single read is not enough. The loop counts
  // on ReadReceived appending to data; the second is the limit of each read, not of the whole
  // loop.
  while (data.size() < expected && client.ReadReceived(&data, 1000)) {
  }
  return data;
}

TEST(LineClientTest, ConnectsByLiteralsAndByNameAndSpeaksLines) {
  struct Case {
    ScriptServer::Family family;
    std::string host;  // empty: the server's own address literal
  };
  for (const Case& c : {Case{ScriptServer::Family::kIPv4, ""}, Case{ScriptServer::Family::kIPv6, ""},
                        Case{ScriptServer::Family::kIPv4, "localhost"}}) {
    ScriptServer server(c.family);
    if (!server.listening()) {
      // Records the failure and goes on, where an ASSERT would leave the test and skip the
      // remaining families.
      ADD_FAILURE() << "no loopback address for this family";
      continue;
    }
    const std::string host = c.host.empty() ? server.host() : c.host;
    SCOPED_TRACE(host);
    server.Otherwise(Reply::Text("250 OK\r\n"));
    auto client = ClientFor(host, server.port());
    EXPECT_EQ(client->LocalAddress(), "");  // nothing connected yet
    ASSERT_NO_THROW(client->Connect());
    EXPECT_TRUE(client->Connected());
    // This end of a loopback connection is the loopback address of its family.
    EXPECT_EQ(client->LocalAddress(), c.family == ScriptServer::Family::kIPv4 ? "127.0.0.1" : "::1");
    // The greeting "220 ready" and its line end make 11 bytes.
    EXPECT_EQ(ReadAtLeast(*client, 11), "220 ready\r\n");
    ASSERT_TRUE(client->SendLine("PAGE 101"));
    // SendRaw adds no line end, unlike SendLine: "SE" and "ND\r\n" have to reach the server as the
    // one line SEND.
    ASSERT_TRUE(client->SendRaw("SE"));
    ASSERT_TRUE(client->SendRaw("ND\r\n"));
    EXPECT_TRUE(client->WaitForData(2000));
    // Two lines were sent and each reply has 8 bytes, so 16 bytes hold both.
    EXPECT_EQ(ReadAtLeast(*client, 16), "250 OK\r\n250 OK\r\n");
    client->Disconnect();
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->LocalAddress(), "");
    // The server takes in data on its own time; once it has seen the close, Received holds all
    // that was sent.
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Received(), "PAGE 101\r\nSEND\r\n");
  }
}

TEST(LineClientTest, ConnectFailuresThrowAndLeaveNothingConnected) {
  // A port without a listener, an empty host, and port numbers below and above the valid range.
  // Cut to 16 bits 70000 would become 4464, a usable port, so the full number has to be judged.
  const struct {
    std::string host;
    int port;
  } cases[] = {{"127.0.0.1", UnusedPort()}, {"", 444}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
    auto client = ClientFor(c.host, c.port);
    EXPECT_THROW(client->Connect(), platform::LineClientError);
    EXPECT_FALSE(client->Connected());
    // After a failed Connect the other calls report false; they neither throw nor wait.
    EXPECT_FALSE(client->SendLine("PAGE 1"));
    EXPECT_FALSE(client->WaitForData(0));
    std::string data;
    EXPECT_FALSE(client->ReadReceived(&data, 0));
  }
}

TEST(LineClientTest, WaitsAndReadsAreBoundedWhenTheServerIsSilent) {
  ScriptServer server;
  server.Greet(Reply::Never());
  auto client = ClientFor(server.host(), server.port());
  client->Connect();
  EXPECT_FALSE(client->WaitForData(0));
  // A negative limit has to return at once, although poll, for one, takes a negative time-out as a
  // wait without end.
  EXPECT_FALSE(client->WaitForData(-5));
  EXPECT_FALSE(client->WaitForData(30));
  std::string data;
  EXPECT_FALSE(client->ReadReceived(&data, 30));
  EXPECT_FALSE(client->ReadReceived(&data, -1));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(client->Connected());  // silence is not a closed connection
  EXPECT_EQ(client->End(), platform::ConnectionEnd::kOpen);
}

TEST(LineClientTest, AReadTakesWhatHasArrivedAndWaitsForALateFirstByte) {
  ScriptServer server;
  server.Greet(Reply::Late(100, "220 late\r\n"));
  server.On("TWO", Reply::Split("250 first\r\n", "250 second\r\n"));
  server.Otherwise(Reply::Text("250 own\r\n"));
  auto client = ClientFor(server.host(), server.port());
  client->Connect();
  std::string greeting;
  // The limit is far above the 100 ms delay: the read has to wait for the first byte and then hand
  // over what is there.
  ASSERT_TRUE(client->ReadReceived(&greeting, 5000));
  EXPECT_EQ(greeting, "220 late\r\n");

  client->SendLine("TWO");
  ASSERT_TRUE(client->WaitForData(5000));
  EXPECT_EQ(ReadAtLeast(*client, 11), "250 first\r\n");
  client->SendLine("NEXT");
  ASSERT_TRUE(client->WaitForData(5000));
  // The held second half has 12 bytes and the reply to NEXT has 9, which makes 21; they have to
  // come out in the order of sending.
  EXPECT_EQ(ReadAtLeast(*client, 21), "250 second\r\n250 own\r\n");
}

TEST(LineClientTest, APeerThatClosesOrResetsIsNoLongerConnectedReadsNothingAndSaysWhich) {
  const struct {
    Reply reply;
    platform::ConnectionEnd end;
  } cases[] = {{Reply::Close(), platform::ConnectionEnd::kClosedByPeer},
               {Reply::Reset(), platform::ConnectionEnd::kResetByPeer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    ScriptServer server;
    server.On("QUIT", c.reply);
    auto client = ClientFor(server.host(), server.port());
    client->Connect();
    EXPECT_EQ(ReadAtLeast(*client, 11), "220 ready\r\n");
    client->SendLine("QUIT");
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_TRUE(client->WaitForData(2000));  // a closed connection is readable...
    std::string data;
    EXPECT_FALSE(client->ReadReceived(&data, 2000));  // ...but gives nothing
    EXPECT_TRUE(data.empty());
    // The cause is read before Disconnect, which sets End back to kOpen as checked below.
    EXPECT_EQ(client->End(), c.end);
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->SendLine("PAGE 1"));
    client->Disconnect();
    EXPECT_EQ(client->End(), platform::ConnectionEnd::kOpen);
  }
}

TEST(LineClientTest, AClosedPeerIsSeenByTheConnectionTestAlone) {
  ScriptServer server;
  server.Greet(Reply::Close());
  auto client = ClientFor(server.host(), server.port());
  client->Connect();
  ASSERT_TRUE(server.WaitForClosed());
  // The server may count the connection as closed before this end has noticed; waiting for
  // readability makes sure that the close has arrived. No read follows, so Connected has to find
  // it out alone.
  ASSERT_TRUE(client->WaitForData(2000));
  EXPECT_FALSE(client->Connected());
}

TEST(LineClientTest, TheLocalHostNameIsNeverEmpty) {
  EXPECT_FALSE(platform::DefaultPlatform().network->LocalHostName().empty());
}

}  // namespace
}  // namespace velqo::testing
