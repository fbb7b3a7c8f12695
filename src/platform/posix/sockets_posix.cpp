// The TCP line client over BSD sockets.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/posix_layers.h"
#include "platform/posix/stoppable_wait_posix.h"
#include "platform/posix/tls_posix.h"

namespace velqo::platform::posix {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One receive takes at most this much; the rest stays queued for the next read.
constexpr std::size_t kReadChunk = 64 * 1024;

// poll() on one descriptor for up to `ms`, going on after a signal with the
// time that is left. The returned events, 0 when the time passed (or a stop
// was asked for).
short PollFor(int fd, short events, int ms) {
  pollfd entry{fd, events, 0};
  const int ready = StoppablePoll(&entry, 1, ms);
  if (ready > 0) return entry.revents;
  return ready == 0 ? 0 : POLLERR;
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// A connected socket to one address, or -1. A connect that neither succeeds
// nor fails within kConnectLimitMs counts as failed.
int ConnectTo(const addrinfo& address) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  bool connected = false;
  if (SetBlocking(fd, false)) {
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      if (PollFor(fd, POLLOUT, kConnectLimitMs) & (POLLOUT | POLLERR | POLLHUP)) {
        int error = 0;
        socklen_t size = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      }
    }
  }
  if (connected && SetBlocking(fd, true)) {
    // Lines go out at once: a burst of lines must not wait for the peer's acknowledgements.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A peer that stops taking data in makes a send fail instead of blocking for good.
    timeval limit{kSendLimitMs / 1000, (kSendLimitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
  }
  close(fd);
  return -1;
}

class SocketLineClient final : public LineClient {
 public:
  ~SocketLineClient() override { Disconnect(); }

  void SetHost(const std::string& host) override { host_ = host; }
  void SetPort(int port) override { port_ = port; }

  void Connect() override {
    Disconnect();
    if (host_.empty()) throw LineClientError("no host to connect to");
    if (port_ < 1 || port_ > 65535) throw LineClientError("port out of range: " + std::to_string(port_));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
    if (status != 0) throw LineClientUnresolved("cannot resolve " + host_ + ": " + gai_strerror(status));
    for (const addrinfo* address = found; address != nullptr && fd_ < 0; address = address->ai_next) {
      fd_ = ConnectTo(*address);
    }
    freeaddrinfo(found);
    if (fd_ < 0) throw LineClientError("cannot connect to " + host_ + ":" + std::to_string(port_));
    closed_ = false;
    end_ = ConnectionEnd::kOpen;
  }

  bool Connected() override {
    if (fd_ < 0 || closed_) return false;
    if (tls_) {
      // What the session has is taken in now; its end shows only that way.
      if (!peer_closed_ && PollFor(fd_, POLLIN, 0) != 0 && tls_->Read(&held_, 0) == TlsChannel::Got::kClosed) {
        SessionClosed();
      }
      return !peer_closed_;
    }
    // A peer that has closed leaves the socket readable with nothing to read.
    if (PollFor(fd_, POLLIN, 0) != 0) {
      char byte = 0;
      const ssize_t peeked = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Lost(peeked == 0 ? 0 : errno);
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
    if (fd_ < 0 || closed_) return false;
    if (tls_) {
      if (peer_closed_ || !tls_->Write(bytes, kSendLimitMs)) {
        closed_ = true;
        if (!peer_closed_) end_ = ConnectionEnd::kFailed;
      }
      return !closed_;
    }
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        // A timed-out or failed send leaves the stream in an unknown state.
        Lost(errno == EPIPE ? 0 : errno);
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool WaitForData(int ms) override {
    if (fd_ < 0 || closed_) return false;
    if (tls_) {
      // Readable bytes may be no data (a session ticket): only what the session decrypts counts.
      TakeFromSession(ms);
      return !held_.empty() || peer_closed_;
    }
    return PollFor(fd_, POLLIN, ms) != 0;
  }

  bool DataWaiting() override { return WaitForData(0); }

  bool ReadReceived(std::string* data, int limit_ms) override {
    if (fd_ < 0 || closed_) return false;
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
    if (PollFor(fd_, POLLIN, limit_ms) == 0) return false;
    char chunk[kReadChunk];
    for (;;) {
      const ssize_t received = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (received > 0) {
        data->append(chunk, static_cast<std::size_t>(received));
        return true;
      }
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      Lost(received == 0 ? 0 : errno);  // 0: the peer closed; otherwise a socket error
      return false;
    }
  }

  std::string LocalAddress() override {
    if (fd_ < 0) return "";
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
    char text[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
      return "";
    }
    return text;
  }

  TlsResult StartTls(const TlsRequest& request) override {
    if (fd_ < 0 || closed_ || tls_) {
      TlsResult refused;
      refused.detail = tls_ ? "TLS is already on" : "not connected";
      return refused;
    }
    TlsResult result;
    tls_ = StartTlsChannel(fd_, host_, request, &result);
    if (!tls_ && result.outcome != TlsOutcome::kUnusable) Disconnect();
    return result;
  }

  void Disconnect() override {
    if (tls_ && !closed_ && !peer_closed_) tls_->Close();
    tls_.reset();
    held_.clear();
    peer_closed_ = false;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = false;
    end_ = ConnectionEnd::kOpen;
  }

  ConnectionEnd End() override { return end_; }

 private:
  // The connection is gone: `error` 0 when the peer ended the stream (a read
  // of nothing, a write into a stream it closed), else the socket's error.
  void Lost(int error) {
    closed_ = true;
    if (error == 0) {
      end_ = ConnectionEnd::kClosedByPeer;
    } else if (error == ECONNRESET || error == ECONNABORTED || error == ECONNREFUSED) {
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
  int fd_ = -1;
  bool closed_ = false;
  ConnectionEnd end_ = ConnectionEnd::kOpen;
  std::unique_ptr<TlsChannel> tls_;  // once TLS is on, every byte goes through it
  std::string held_;                 // decrypted, not yet handed over
  bool peer_closed_ = false;         // the session ended; what is held can still be read
};

class SocketNetwork final : public Network {
 public:
  std::unique_ptr<LineClient> CreateLineClient() override { return std::make_unique<SocketLineClient>(); }

  std::string LocalHostName() override {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    if (std::strchr(name, '.') != nullptr) return name;
    // A short name may have a full one in the resolver's records.
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string full = name;
    if (getaddrinfo(name, nullptr, &hints, &found) == 0) {
      if (found->ai_canonname != nullptr && std::strchr(found->ai_canonname, '.') != nullptr) {
        full = found->ai_canonname;
      }
      freeaddrinfo(found);
    }
    return full;
  }
};

}  // namespace

Network& Sockets() {
  static SocketNetwork network;
  return network;
}

}  // namespace velqo::platform::posix
