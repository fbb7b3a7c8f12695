#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

constexpr int kReadChunk = 64 * 1024;

// A TCP client over Windows Sockets 2 that speaks in CR LF lines.
class WinsockLineClient final : public LineClient {
 public:
  ~WinsockLineClient() override { Disconnect(); }

  void SetHost(const std::string& host) override { host_ = host; }
  void SetPort(int port) override { port_ = port; }

  void Connect() override {
    Disconnect();
    if (!StartWinsock()) throw LineClientError("Windows Sockets cannot be started");
    if (port_ < 1 || port_ > 65535) throw LineClientError("no such port");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    if (getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
      throw LineClientError("the host name cannot be resolved");
    }
    // Each address in turn, as the resolver ordered them.
    for (addrinfo* at = found; at != nullptr && socket_ == INVALID_SOCKET; at = at->ai_next) {
      SOCKET s = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
      if (s == INVALID_SOCKET) continue;
      if (connect(s, at->ai_addr, static_cast<int>(at->ai_addrlen)) == 0) {
        socket_ = s;
      } else {
        closesocket(s);
      }
    }
    freeaddrinfo(found);
    if (socket_ == INVALID_SOCKET) throw LineClientError("the connection cannot be made");
  }

  bool Connected() override { return socket_ != INVALID_SOCKET; }

  bool SendLine(std::string_view text) override {
    std::string line(text);
    line += "\r\n";
    return SendRaw(line);
  }

  bool SendRaw(std::string_view bytes) override {
    if (socket_ == INVALID_SOCKET) return false;
    while (!bytes.empty()) {
      const int chunk = bytes.size() > kReadChunk ? kReadChunk : static_cast<int>(bytes.size());
      const int sent = send(socket_, bytes.data(), chunk, 0);
      if (sent == SOCKET_ERROR || sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool WaitForData(int ms) override {
    if (socket_ == INVALID_SOCKET) return false;
    return Readable(ms < 0 ? 0 : ms);
  }

  bool ReadReceived(std::string* data) override {
    data->clear();
    if (socket_ == INVALID_SOCKET) return false;
    char buffer[kReadChunk];
    const int got = recv(socket_, buffer, sizeof buffer, 0);
    if (got == SOCKET_ERROR || got <= 0) return false;
    data->assign(buffer, static_cast<std::size_t>(got));
    return true;
  }

  void Disconnect() override {
    if (socket_ == INVALID_SOCKET) return;
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  bool Readable(int ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) > 0;
  }

  std::string host_;
  int port_ = 0;
  SOCKET socket_ = INVALID_SOCKET;
};

class WinsockNetwork final : public Network {
 public:
  std::unique_ptr<LineClient> CreateLineClient() override { return std::make_unique<WinsockLineClient>(); }

  std::string LocalHostName() override {
    char name[256] = {};
    if (!StartWinsock() || gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
  }
};

}  // namespace

Network& Sockets() {
  static WinsockNetwork network;
  return network;
}

}  // namespace velqo::platform::win32
