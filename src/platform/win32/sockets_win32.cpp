#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "platform/win32/tls_win32.h"
#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// One receive takes at most this much; the rest stays queued for the next read.
constexpr int kReadChunk = 64 * 1024;

timeval Span(int ms) {
  if (ms < 0) ms = 0;
  return timeval{ms / 1000, (ms % 1000) * 1000};
}

// True when the socket becomes readable (data, or a closed connection) within `ms`.
bool Readable(SOCKET s, int ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval wait = Span(ms);
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

// A connected socket to one address, or INVALID_SOCKET. A connect that
// neither succeeds nor fails within kConnectLimitMs counts as failed.
SOCKET ConnectTo(const addrinfo& address) {
  SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  bool connected = false;
  if (SetBlocking(s, false)) {
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
      connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      // Windows reports a failed connect in the exception set, a made one as writable.
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval limit = Span(kConnectLimitMs);
      if (select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(s, &writable)) {
        int error = 0;
        int size = sizeof error;
        connected = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
      }
    }
  }
  if (connected && SetBlocking(s, true)) {
    // Lines go out at once: a burst of lines must not wait for the peer's acknowledgements.
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // A peer that stops taking data in makes a send fail instead of blocking for good.
    DWORD limit = kSendLimitMs;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    return s;
  }
  closesocket(s);
  return INVALID_SOCKET;
}

// A TCP client over Windows Sockets 2 that speaks in CR LF lines.
class WinsockLineClient final : public LineClient {
 public:
  ~WinsockLineClient() override { Disconnect(); }

  void SetHost(const std::string& host) override { host_ = host; }
  void SetPort(int port) override { port_ = port; }

  void Connect() override {
    Disconnect();
    if (!StartWinsock()) throw LineClientError("Windows Sockets cannot be started");
    if (host_.empty()) throw LineClientError("no host to connect to");
    if (port_ < 1 || port_ > 65535) throw LineClientError("port out of range: " + std::to_string(port_));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 || found == nullptr) {
      throw LineClientUnresolved("cannot resolve " + host_);
    }
    for (const addrinfo* at = found; at != nullptr && socket_ == INVALID_SOCKET; at = at->ai_next) {
      socket_ = ConnectTo(*at);
    }
    freeaddrinfo(found);
    if (socket_ == INVALID_SOCKET) {
      throw LineClientError("cannot connect to " + host_ + ":" + std::to_string(port_));
    }
    closed_ = false;
    end_ = ConnectionEnd::kOpen;
  }

  bool Connected() override {
    if (socket_ == INVALID_SOCKET || closed_) return false;
    if (tls_) {
      // What the session has is taken in now; its end shows only that way.
      if (!peer_closed_ && Readable(socket_, 0) && tls_->Read(&held_, 0) == TlsChannel::Got::kClosed) {
        SessionClosed();
      }
      return !peer_closed_;
    }
    // A peer that has closed leaves the socket readable with nothing to read.
    if (Readable(socket_, 0)) {
      char byte = 0;
      const int peeked = recv(socket_, &byte, 1, MSG_PEEK);
      if (peeked == 0) {
        Lost(0);
      } else if (peeked == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) {
        Lost(WSAGetLastError());
      }
    }
    return !closed_;
  }

  bool SendLine(std::string_view text) override {
    std::string line(text);
    line += "\r\n";
    return SendRaw(line);
  }

  bool SendRaw(std::string_view bytes) override {
    if (socket_ == INVALID_SOCKET || closed_) return false;
    const bool sent = tls_ ? !peer_closed_ && tls_->Write(bytes) : SendAll(socket_, bytes);
    // A timed-out or failed send leaves the stream in an unknown state.
    if (!sent && tls_) {
      closed_ = true;
      end_ = peer_closed_ ? ConnectionEnd::kClosedByPeer : ConnectionEnd::kFailed;
    } else if (!sent) {
      Lost(WSAGetLastError());
    }
    return sent;
  }

  bool WaitForData(int ms) override {
    if (socket_ == INVALID_SOCKET || closed_) return false;
    if (tls_) {
      // Readable bytes may be no data (a session ticket): only what the session decrypts counts.
      TakeFromSession(ms);
      return !held_.empty() || peer_closed_;
    }
    return Readable(socket_, ms);
  }

  bool DataWaiting() override { return WaitForData(0); }

  bool ReadReceived(std::string* data, int limit_ms) override {
    if (socket_ == INVALID_SOCKET || closed_) return false;
    if (tls_) {
      TakeFromSession(limit_ms);
      if (held_.empty()) {
        if (peer_closed_) closed_ = true;
        return false;
      }
      data->append(held_);
      held_.clear();
      return true;
    }
    // Readable first, so that the receive below never blocks.
    if (!Readable(socket_, limit_ms)) return false;
    char chunk[kReadChunk];
    const int received = recv(socket_, chunk, sizeof chunk, 0);
    if (received > 0) {
      data->append(chunk, static_cast<std::size_t>(received));
      return true;
    }
    Lost(received == 0 ? 0 : WSAGetLastError());  // 0: the peer closed; otherwise a socket error
    return false;
  }

  std::string LocalAddress() override {
    if (socket_ == INVALID_SOCKET) return "";
    sockaddr_storage address{};
    int size = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
    char text[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
      return "";
    }
    return text;
  }

  TlsResult StartTls(const TlsRequest& request) override {
    if (socket_ == INVALID_SOCKET || closed_ || tls_) {
      TlsResult refused;
      refused.detail = tls_ ? "TLS is already on" : "not connected";
      return refused;
    }
    TlsResult result;
    tls_ = StartTlsChannel(socket_, host_, request, &result);
    if (!tls_ && result.outcome != TlsOutcome::kUnusable) Disconnect();
    return result;
  }

  void Disconnect() override {
    if (tls_ && !closed_ && !peer_closed_) tls_->Close();
    tls_.reset();
    held_.clear();
    peer_closed_ = false;
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    closed_ = false;
    end_ = ConnectionEnd::kOpen;
  }

  ConnectionEnd End() override { return end_; }

 private:
  // The connection is gone: `error` 0 when the peer ended the stream, else
  // the socket's error.
  void Lost(int error) {
    closed_ = true;
    if (error == 0 || error == WSAESHUTDOWN) {
      end_ = ConnectionEnd::kClosedByPeer;
    } else if (error == WSAECONNRESET || error == WSAECONNABORTED) {
      end_ = ConnectionEnd::kResetByPeer;
    } else {
      end_ = ConnectionEnd::kFailed;
    }
  }

  // The TLS session ended from the far side.
  void SessionClosed() {
    peer_closed_ = true;
    end_ = ConnectionEnd::kClosedByPeer;
  }

  // Decrypted data joins what is held, waiting up to `ms` when nothing is.
  void TakeFromSession(int ms) {
    if (!held_.empty() || peer_closed_) return;
    if (tls_->Read(&held_, ms) == TlsChannel::Got::kClosed) SessionClosed();
  }

  std::string host_;
  int port_ = 0;
  SOCKET socket_ = INVALID_SOCKET;
  bool closed_ = false;
  ConnectionEnd end_ = ConnectionEnd::kOpen;
  std::unique_ptr<TlsChannel> tls_;  // once TLS is on, every byte goes through it
  std::string held_;                 // decrypted, not yet handed over
  bool peer_closed_ = false;         // the session ended; what is held can still be read
};

class WinsockNetwork final : public Network {
 public:
  std::unique_ptr<LineClient> CreateLineClient() override { return std::make_unique<WinsockLineClient>(); }

  std::string LocalHostName() override {
    char name[256] = {};
    if (!StartWinsock() || gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string full = name;
    if (full.find('.') != std::string::npos) return full;
    // A short name may have a full one in the resolver's records.
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0 && found != nullptr) {
      if (found->ai_canonname != nullptr && std::string(found->ai_canonname).find('.') != std::string::npos) {
        full = found->ai_canonname;
      }
      freeaddrinfo(found);
    }
    return full;
  }
};

}  // namespace

Network& Sockets() {
  static WinsockNetwork network;
  return network;
}

}  // namespace velqo::platform::win32
