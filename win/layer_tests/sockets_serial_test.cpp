// The line client over Windows Sockets against a listening socket of the
// test itself on loopback, and the serial ports.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// A listening socket on 127.0.0.1 at a free port. Connections complete in the
// backlog, so one thread can play both sides with small amounts of data.
class Listener {
 public:
  // Failures after the Winsock start are only noted in ok_, not reported, so that a test can skip
  // itself where a family is not available, as the IPv6 test does.
  explicit Listener(int family = AF_INET) {
    EXPECT_TRUE(StartWinsock());
    socket_ = socket(family, SOCK_STREAM, IPPROTO_TCP);
    // Large enough for either family. Being zeroed, it also leaves the port at 0, which asks bind
    // for a free one.
    sockaddr_storage address{};
    int size = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      size = sizeof *v6;
    }
    // The order matters: getsockname can tell the chosen port only after bind, and && stops at the
    // first step that fails. It overwrites the address, from which port_ is then read.
    ok_ = socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          listen(socket_, 4) == 0 && getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  ~Listener() {
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }
  // Takes the client's connection.
  bool Accept() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{5, 0};
    // Winsock ignores the first argument of select. The wait of five seconds turns a client that
    // never connects into a failed test instead of a hang in accept.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return false;
    peer_ = accept(socket_, nullptr, nullptr);
    return peer_ != INVALID_SOCKET;
  }
  void Send(const std::string& bytes) { send(peer_, bytes.data(), static_cast<int>(bytes.size()), 0); }
  // Everything the client sent that arrives within a short time.
  std::string Received(std::size_t expected) {
    std::string all;
    char buffer[4096];
    // TCP keeps no message boundaries, so one send may arrive in pieces; the loop collects until
    // the expected count is reached, the peer closes, or five seconds pass without data. It may
    // return more than expected, which the comparison in the test then shows.
    while (all.size() < expected) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(peer_, &readable);
      timeval wait{5, 0};
      if (select(0, &readable, nullptr, nullptr, &wait) != 1) break;
      const int got = recv(peer_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      all.append(buffer, got);
    }
    return all;
  }
  void ClosePeer() {
    closesocket(peer_);
    // Marks the socket as gone, so the destructor does not close the same handle twice.
    peer_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  SOCKET peer_ = INVALID_SOCKET;
  bool ok_ = false;
  int port_ = 0;
};

// Only sets the target; each test calls Connect itself, because some expect it to throw.
std::unique_ptr<LineClient> ClientTo(const std::string& host, int port) {
  auto client = Sockets().CreateLineClient();
  client->SetHost(host);
  client->SetPort(port);
  return client;
}

TEST(Win32LineClient, TalksInLinesWithTheServer) {
  Listener server;
  ASSERT_TRUE(server.ok());
  auto client = ClientTo("127.0.0.1", server.port());
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(client->LocalAddress(), "");
  client->Connect();
  ASSERT_TRUE(server.Accept());
  EXPECT_TRUE(client->Connected());
  EXPECT_EQ(client->LocalAddress(), "127.0.0.1");

  EXPECT_FALSE(client->WaitForData(50));  // nothing sent yet
  server.Send("220 ready\r\n");
  ASSERT_TRUE(client->WaitForData(5000));
  std::string reply;
  ASSERT_TRUE(client->ReadReceived(&reply, 1000));
  EXPECT_EQ(reply, "220 ready\r\n");
  EXPECT_FALSE(client->ReadReceived(&reply, 30)) << "nothing more came: the read gives up";
  EXPECT_EQ(reply, "220 ready\r\n");
  EXPECT_TRUE(client->Connected());

  EXPECT_TRUE(client->SendLine("PAGE 1234"));
  EXPECT_TRUE(client->SendRaw("raw\r\n.\r\n"));
  EXPECT_EQ(server.Received(19), "PAGE 1234\r\nraw\r\n.\r\n");

  client->Disconnect();
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(client->LocalAddress(), "");
  client->Disconnect();  // never fails
  EXPECT_FALSE(client->SendLine("after"));
  EXPECT_FALSE(client->WaitForData(0));
}

TEST(Win32LineClient, APeerThatClosesEndsTheRead) {
  Listener server;
  ASSERT_TRUE(server.ok());
  auto client = ClientTo("localhost", server.port());
  client->Connect();
  ASSERT_TRUE(server.Accept());
  server.Send("bye\r\n");
  server.ClosePeer();
  ASSERT_TRUE(client->WaitForData(5000));
  std::string reply;
  EXPECT_TRUE(client->ReadReceived(&reply, 1000));
  EXPECT_EQ(reply, "bye\r\n");
  // Then the close itself: readable, nothing to read, and no longer connected.
  EXPECT_TRUE(client->WaitForData(5000));
  EXPECT_FALSE(client->ReadReceived(&reply, 1000));
  EXPECT_EQ(reply, "bye\r\n");
  EXPECT_FALSE(client->Connected());
  EXPECT_FALSE(client->SendLine("QUIT"));
  EXPECT_EQ(client->End(), ConnectionEnd::kClosedByPeer);
  client->Disconnect();
  EXPECT_EQ(client->End(), ConnectionEnd::kOpen);
}

TEST(Win32LineClient, ReachesAnIpv6Server) {
  Listener server(AF_INET6);
  if (!server.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  auto client = ClientTo("::1", server.port());
  client->Connect();
  ASSERT_TRUE(server.Accept());
  EXPECT_EQ(client->LocalAddress(), "::1");
  EXPECT_TRUE(client->SendLine("QUIT"));
  EXPECT_EQ(server.Received(6), "QUIT\r\n");
}

TEST(Win32LineClient, EveryConnectFailureThrows) {
  int closed_port = 0;
  {
    // The inner block closes this listener before the port is used, leaving a number on which
    // nothing of the test listens any more.
    Listener gone;
    ASSERT_TRUE(gone.ok());
    closed_port = gone.port();
  }
  struct Case {
    std::string host;
    int port;
  };
  // The cases are a refused connection, a name that does not resolve, ports outside 1 to 65535 on
  // either side, and an empty host. Each must end in the same exception type and leave the client
  // unconnected.
  for (const Case& c : {Case{"127.0.0.1", closed_port}, Case{"no-such-host.invalid", 444}, Case{"127.0.0.1", 0},
                        Case{"127.0.0.1", 70000}, Case{"", 444}}) {
    auto client = ClientTo(c.host, c.port);
    EXPECT_THROW(client->Connect(), LineClientError) << c.host << ":" << c.port;
    EXPECT_FALSE(client->Connected());
  }
}

TEST(Win32Network, NamesThisMachine) { EXPECT_FALSE(Sockets().LocalHostName().empty()); }

TEST(Win32SerialPorts, RefusesNumbersBelowOneAndPortsThatDoNotExist) {
  EXPECT_EQ(Ports().Open(0, PortAccess::kWriteOnly), nullptr);
  EXPECT_EQ(Ports().Open(-3, PortAccess::kWriteOnly), nullptr);
  EXPECT_EQ(Ports().Open(250, PortAccess::kWriteOnly), nullptr);
}

// VELQO_TEST_COM names a port that the test driver has mapped to a
// pseudo-terminal; the driver checks the bytes on the other side.
TEST(Win32SerialPorts, WritesToAMappedPort) {
  const char* number = std::getenv("VELQO_TEST_COM");
  if (number == nullptr) GTEST_SKIP() << "no port mapped for this run";
  auto port = Ports().Open(std::atoi(number), PortAccess::kWriteOnly);
  ASSERT_NE(port, nullptr);
  const std::string bytes = "AT layer test\r\n";
  std::size_t written = 0;
  EXPECT_TRUE(port->Write(bytes.data(), bytes.size(), &written));
  EXPECT_EQ(written, bytes.size());
  // A pseudo-terminal has no DTR line; whatever the answer, the port stays usable.
  if (port->SetDtr(false)) EXPECT_TRUE(port->SetDtr(true));
  EXPECT_TRUE(port->Write(bytes.data(), bytes.size(), &written));
  port->Close();
  std::size_t after = 9;
  EXPECT_FALSE(port->Write("x", 1, &after));
  EXPECT_EQ(after, 0u);
  EXPECT_FALSE(port->SetDtr(false));  // closed
}

// The same port both ways: the test driver has put "ID=\r" on the line before
// the run, and checks afterwards that the line has its own settings back.
TEST(Win32SerialPorts, ReadsAndSetsTheLineOfAMappedPort) {
  const char* number = std::getenv("VELQO_TEST_COM");
  if (number == nullptr) GTEST_SKIP() << "no port mapped for this run";
  auto port = Ports().Open(std::atoi(number), PortAccess::kReadWrite);
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->ApplyLine({1200, 7, Parity::kEven, 1}));
  EXPECT_FALSE(port->ApplyLine({1200, 9, Parity::kEven, 1}));

  std::string seen;
  char buffer[64];
  std::size_t got = 0;
  for (int i = 0; i < 20 && seen.size() < 4; ++i) {
    ASSERT_TRUE(port->Read(buffer, sizeof buffer, 250, &got));
    seen.append(buffer, got);
  }
  EXPECT_EQ(seen, "ID=\r");

  // Nothing more comes: the read gives up once its limit has passed.
  const DWORD started = GetTickCount();
  EXPECT_TRUE(port->Read(buffer, sizeof buffer, 300, &got));
  EXPECT_EQ(got, 0u);
  const DWORD waited = GetTickCount() - started;
  EXPECT_GE(waited, 250u);
  EXPECT_LT(waited, 3000u);
  EXPECT_TRUE(port->Read(buffer, sizeof buffer, 0, &got));
  EXPECT_EQ(got, 0u);

  const std::string logon = "\x1bPG1\r";
  std::size_t written = 0;
  EXPECT_TRUE(port->Write(logon.data(), logon.size(), &written));
  EXPECT_EQ(written, logon.size());
  port->Close();
  EXPECT_FALSE(port->Read(buffer, sizeof buffer, 0, &got));
}

TEST(Win32SerialPorts, APortOpenedForWritingOnlyIsNeitherReadNorSet) {
  const char* number = std::getenv("VELQO_TEST_COM");
  if (number == nullptr) GTEST_SKIP() << "no port mapped for this run";
  auto port = Ports().Open(std::atoi(number), PortAccess::kWriteOnly);
  ASSERT_NE(port, nullptr);
  char buffer[8];
  std::size_t got = 5;
  EXPECT_FALSE(port->Read(buffer, sizeof buffer, 0, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(port->ApplyLine({}));
}

// VELQO_TEST_STALL_COM names a mapped port whose other side is not read
// while the test runs: a long write fills the line, and must give up. The
// port's time-outs are watched through a second handle of the same open.
TEST(Win32SerialPorts, AWriteThatThePortDoesNotTakeGivesUpAndThePortsTimeOutsComeBack) {
  const char* number = std::getenv("VELQO_TEST_STALL_COM");
  if (number == nullptr) GTEST_SKIP() << "no stalled port for this run";
  const std::string device = std::string("\\\\.\\COM") + number;
  HANDLE opened = CreateFileA(device.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  // The port's own time-outs, made to stand out: read intervals, no write bound.
  COMMTIMEOUTS own{};
  own.ReadIntervalTimeout = 77;
  own.ReadTotalTimeoutConstant = 1234;
  ASSERT_TRUE(SetCommTimeouts(opened, &own));
  HANDLE watch = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), opened, GetCurrentProcess(), &watch, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));

  auto port = TakeSerialPort(opened, PortAccess::kWriteOnly, 200);
  ASSERT_NE(port, nullptr);
  COMMTIMEOUTS during{};
  ASSERT_TRUE(GetCommTimeouts(watch, &during));
  EXPECT_EQ(during.WriteTotalTimeoutConstant, 200u);
  EXPECT_EQ(during.ReadIntervalTimeout, 77u);  // the rest as the port had them
  const std::string flood(4 << 20, 'A');
  std::size_t written = 0;
  EXPECT_FALSE(port->Write(flood.data(), flood.size(), &written));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, flood.size());
  port->Close();

  COMMTIMEOUTS after{};
  ASSERT_TRUE(GetCommTimeouts(watch, &after));
  CloseHandle(watch);
  EXPECT_EQ(after.ReadIntervalTimeout, 77u);
  EXPECT_EQ(after.ReadTotalTimeoutConstant, 1234u);
  EXPECT_EQ(after.WriteTotalTimeoutConstant, 0u);
  EXPECT_EQ(after.WriteTotalTimeoutMultiplier, 0u);
}

}  // namespace
}  // namespace velqo::platform::win32
