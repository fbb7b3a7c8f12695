#include "platform/posix/tls_posix.h"
#include "platform/posix/stoppable_wait_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace velqo::platform::posix {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One read hands over at most this much; the rest stays in the session.
constexpr std::size_t kReadChunk = 64 * 1024;

class Deadline {
 public:
  explicit Deadline(int ms) : end_(SteadyClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
  int Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - SteadyClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }

 private:
  SteadyClock::time_point end_;
};

// The library writes to the socket with write(), which raises SIGPIPE when
// the peer is gone; the host may not ignore it. While one of these lives the
// signal is held for this thread, and one that a write raised is taken
// away before it is let through.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{0, 0};
        sigtimedwait(&pipe_, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Waits until the socket is ready for what OpenSSL asked; false when the
// time passed or the socket failed.
bool WaitForSocket(int fd, int ssl_error, const Deadline& deadline) {
  const short events = ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
  pollfd entry{fd, events, 0};
  const int ready = StoppablePoll(&entry, 1, deadline.Left());
  return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

// The library's words for its last failure; `otherwise` when it gave none.
std::string LibraryError(const std::string& otherwise) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return otherwise;
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool IsAddressLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

class OpensslChannel final : public TlsChannel {
 public:
  OpensslChannel(SSL_CTX* context, SSL* ssl, int fd) : context_(context), ssl_(ssl), fd_(fd) {}
  ~OpensslChannel() override {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
  }
  OpensslChannel(const OpensslChannel&) = delete;
  OpensslChannel& operator=(const OpensslChannel&) = delete;

  bool Write(std::string_view bytes, int limit_ms) override {
    const SigpipeHeld held;
    const Deadline deadline(limit_ms);
    while (!bytes.empty()) {
      ERR_clear_error();
      const int size = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
      const int written = SSL_write(ssl_, bytes.data(), size);
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      const int error = SSL_get_error(ssl_, written);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
      if (!WaitForSocket(fd_, error, deadline)) return false;
    }
    return true;
  }

  Got Read(std::string* data, int limit_ms) override {
    const SigpipeHeld held;  // a read may answer a key update
    const Deadline deadline(limit_ms);
    char chunk[16 * 1024];
    std::size_t taken = 0;
    for (;;) {
      ERR_clear_error();
      const int got = SSL_read(ssl_, chunk, sizeof chunk);
      if (got > 0) {
        data->append(chunk, static_cast<std::size_t>(got));
        taken += static_cast<std::size_t>(got);
        if (taken >= kReadChunk) return Got::kData;
        continue;  // whatever else is already here comes along, without waiting
      }
      const int error = SSL_get_error(ssl_, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (taken > 0) return Got::kData;
        // A record that is not data (a session ticket) or only half here: wait on.
        if (!WaitForSocket(fd_, error, deadline)) return deadline.Left() == 0 ? Got::kNothing : Got::kClosed;
        continue;
      }
      // The peer's closing alert, a connection that closed without one, or a broken record.
      return taken > 0 ? Got::kData : Got::kClosed;
    }
  }

  // The closing alert goes out if the socket takes it at once; nothing
  // waits for the peer's.
  void Close() override {
    const SigpipeHeld held;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }

 private:
  SSL_CTX* context_;
  SSL* ssl_;
  int fd_;
};

// What became of the certificate of a session made.
void CheckCertificate(SSL* ssl, TlsResult* result) {
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) {
    result->outcome = TlsOutcome::kUntrusted;
    result->detail = "the server gave no certificate";
    return;
  }
  X509_free(certificate);
  const long verdict = SSL_get_verify_result(ssl);
  if (verdict == X509_V_OK) {
    result->outcome = TlsOutcome::kTrusted;
  } else {
    result->outcome = TlsOutcome::kUntrusted;
    result->detail = X509_verify_cert_error_string(verdict);
  }
}

}  // namespace

std::unique_ptr<TlsChannel> StartTlsChannel(int fd, const std::string& host, const TlsRequest& request,
                                            TlsResult* result) {
  *result = TlsResult{};
  ERR_clear_error();
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr) {
    result->detail = LibraryError("TLS cannot be set up");
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // The handshake goes on whatever the certificate is; the verdict is read
  // after it, so that the caller can keep an untrusted session or end it.
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  const bool trusted_loaded =
      request.trusted_certificates.empty()
          ? SSL_CTX_set_default_verify_paths(context) == 1
          : SSL_CTX_load_verify_locations(context, request.trusted_certificates.c_str(), nullptr) == 1;
  if (!trusted_loaded) {
    result->outcome = TlsOutcome::kUnusable;
    const std::string why = LibraryError("no certificate in it");
    result->detail = request.trusted_certificates.empty()
                         ? "the system's trusted certificates cannot be used: " + why
                         : "cannot use the trusted certificates file " + request.trusted_certificates + ": " + why;
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL* ssl = SSL_new(context);
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    result->detail = LibraryError("TLS cannot be set up");
    SSL_free(ssl);
    SSL_CTX_free(context);
    return nullptr;
  }
  auto channel = std::make_unique<OpensslChannel>(context, ssl, fd);
  if (IsAddressLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, host.c_str());
  }
  // Nothing may come before the client's hello: bytes that did were sent in
  // clear by someone, and are no part of a handshake.
  pollfd early{fd, POLLIN, 0};
  if (poll(&early, 1, 0) > 0) {
    result->detail = "data arrived before the TLS handshake";
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    result->detail = "TLS cannot be set up";
    return nullptr;
  }
  const SigpipeHeld held;
  const Deadline deadline(request.limit_ms);
  for (;;) {
    ERR_clear_error();
    const int done = SSL_connect(ssl);
    if (done == 1) break;
    const int error = SSL_get_error(ssl, done);
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && WaitForSocket(fd, error, deadline)) {
      continue;
    }
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      result->detail = deadline.Left() == 0 ? "the TLS handshake did not end in time"
                                            : "the connection closed during the TLS handshake";
    } else {
      result->detail = LibraryError("the connection closed during the TLS handshake");
    }
    return nullptr;
  }
  result->session = std::string(SSL_get_version(ssl)) + " " + SSL_CIPHER_get_name(SSL_get_current_cipher(ssl));
  CheckCertificate(ssl, result);
  return channel;
}

}  // namespace velqo::platform::posix
