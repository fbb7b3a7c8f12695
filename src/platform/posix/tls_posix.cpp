// OpenSSL is loaded when the first session starts (LibraryOnDemand), not
// with the module: only the mail route's TLS needs it, and loading it costs
// a page in one line to a server nearby more than a millisecond. So only its
// headers are used at build time (the types, the numbers of its controls),
// and the package names it among its dependencies by hand.
#include "platform/posix/tls_posix.h"
#include "platform/posix/library_on_demand.h"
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

// The calls of libssl and of the libcrypto it brings that a session makes,
// each under its own name and with its own type.
#define VELQO_OPENSSL_CALLS(CALL)                                                                               \
  CALL(TLS_client_method) CALL(SSL_CTX_new) CALL(SSL_CTX_free) CALL(SSL_CTX_ctrl) CALL(SSL_CTX_set_verify)        \
  CALL(SSL_CTX_set_default_verify_paths) CALL(SSL_CTX_load_verify_locations) CALL(SSL_new) CALL(SSL_free)       \
  CALL(SSL_set_fd) CALL(SSL_ctrl) CALL(SSL_get0_param) CALL(SSL_set_hostflags) CALL(SSL_set1_host)              \
  CALL(SSL_connect) CALL(SSL_read) CALL(SSL_write) CALL(SSL_shutdown) CALL(SSL_get_error) CALL(SSL_get_version) \
  CALL(SSL_get_current_cipher) CALL(SSL_CIPHER_get_name) CALL(SSL_get1_peer_certificate)                       \
  CALL(SSL_get_verify_result) CALL(X509_free) CALL(X509_verify_cert_error_string)                               \
  CALL(X509_VERIFY_PARAM_set1_ip_asc) CALL(ERR_get_error) CALL(ERR_clear_error) CALL(ERR_error_string_n)

struct OpensslCalls {
#define VELQO_OPENSSL_SLOT(name) decltype(&::name) name = nullptr;
  VELQO_OPENSSL_CALLS(VELQO_OPENSSL_SLOT)
#undef VELQO_OPENSSL_SLOT
};

// OpenSSL, loaded once (the first session of any thread waits for it); null
// with `error` filled when it cannot be.
const OpensslCalls* Openssl(std::string* error) {
  struct Loaded {
    OpensslCalls calls;
    bool usable = false;
    std::string error;
  };
  static const Loaded loaded = [] {
    static const char* const kNames[] = {
#define VELQO_OPENSSL_NAME(name) #name,
        VELQO_OPENSSL_CALLS(VELQO_OPENSSL_NAME)
#undef VELQO_OPENSSL_NAME
    };
    constexpr int kCount = sizeof kNames / sizeof kNames[0];
    static LibraryOnDemand library("libssl.so.3");
    void* symbols[kCount] = {};
    Loaded done;
    done.usable = library.Open(kNames, symbols, kCount, &done.error);
    if (done.usable) {
      int next = 0;
#define VELQO_OPENSSL_TAKE(name) done.calls.name = reinterpret_cast<decltype(&::name)>(symbols[next++]);
      VELQO_OPENSSL_CALLS(VELQO_OPENSSL_TAKE)
#undef VELQO_OPENSSL_TAKE
    }
    return done;
  }();
  if (!loaded.usable) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.calls;
}
#undef VELQO_OPENSSL_CALLS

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
std::string LibraryError(const OpensslCalls& tls, const std::string& otherwise) {
  const unsigned long code = tls.ERR_get_error();
  tls.ERR_clear_error();
  if (code == 0) return otherwise;
  char text[256] = {};
  tls.ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool IsAddressLiteral(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

class OpensslChannel final : public TlsChannel {
 public:
  OpensslChannel(const OpensslCalls& tls, SSL_CTX* context, SSL* ssl, int fd)
      : tls_(tls), context_(context), ssl_(ssl), fd_(fd) {}
  ~OpensslChannel() override {
    tls_.SSL_free(ssl_);
    tls_.SSL_CTX_free(context_);
  }
  OpensslChannel(const OpensslChannel&) = delete;
  OpensslChannel& operator=(const OpensslChannel&) = delete;

  bool Write(std::string_view bytes, int limit_ms) override {
    const SigpipeHeld held;
    const Deadline deadline(limit_ms);
    while (!bytes.empty()) {
      tls_.ERR_clear_error();
      const int size = bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size());
      const int written = tls_.SSL_write(ssl_, bytes.data(), size);
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      const int error = tls_.SSL_get_error(ssl_, written);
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
      tls_.ERR_clear_error();
      const int got = tls_.SSL_read(ssl_, chunk, sizeof chunk);
      if (got > 0) {
        data->append(chunk, static_cast<std::size_t>(got));
        taken += static_cast<std::size_t>(got);
        if (taken >= kReadChunk) return Got::kData;
        continue;  // whatever else is already here comes along, without waiting
      }
      const int error = tls_.SSL_get_error(ssl_, got);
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
    tls_.ERR_clear_error();
    tls_.SSL_shutdown(ssl_);
    tls_.ERR_clear_error();
  }

 private:
  const OpensslCalls& tls_;
  SSL_CTX* context_;
  SSL* ssl_;
  int fd_;
};

// What became of the certificate of a session made.
void CheckCertificate(const OpensslCalls& tls, SSL* ssl, TlsResult* result) {
  X509* certificate = tls.SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) {
    result->outcome = TlsOutcome::kUntrusted;
    result->detail = "the server gave no certificate";
    return;
  }
  tls.X509_free(certificate);
  const long verdict = tls.SSL_get_verify_result(ssl);
  if (verdict == X509_V_OK) {
    result->outcome = TlsOutcome::kTrusted;
  } else {
    result->outcome = TlsOutcome::kUntrusted;
    result->detail = tls.X509_verify_cert_error_string(verdict);
  }
}

}  // namespace

std::unique_ptr<TlsChannel> StartTlsChannel(int fd, const std::string& host, const TlsRequest& request,
                                            TlsResult* result) {
  *result = TlsResult{};
  const OpensslCalls* loaded = Openssl(&result->detail);
  if (loaded == nullptr) {
    result->detail = "TLS cannot be set up: " + result->detail;
    return nullptr;
  }
  const OpensslCalls& tls = *loaded;
  tls.ERR_clear_error();
  SSL_CTX* context = tls.SSL_CTX_new(tls.TLS_client_method());
  if (context == nullptr) {
    result->detail = LibraryError(tls, "TLS cannot be set up");
    return nullptr;
  }
  tls.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  // The handshake goes on whatever the certificate is; the verdict is read
  // after it, so that the caller can keep an untrusted session or end it.
  tls.SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  const bool trusted_loaded =
      request.trusted_certificates.empty()
          ? tls.SSL_CTX_set_default_verify_paths(context) == 1
          : tls.SSL_CTX_load_verify_locations(context, request.trusted_certificates.c_str(), nullptr) == 1;
  if (!trusted_loaded) {
    result->outcome = TlsOutcome::kUnusable;
    const std::string why = LibraryError(tls, "no certificate in it");
    result->detail = request.trusted_certificates.empty()
                         ? "the system's trusted certificates cannot be used: " + why
                         : "cannot use the trusted certificates file " + request.trusted_certificates + ": " + why;
    tls.SSL_CTX_free(context);
    return nullptr;
  }
  SSL* ssl = tls.SSL_new(context);
  if (ssl == nullptr || tls.SSL_set_fd(ssl, fd) != 1) {
    result->detail = LibraryError(tls, "TLS cannot be set up");
    tls.SSL_free(ssl);
    tls.SSL_CTX_free(context);
    return nullptr;
  }
  auto channel = std::make_unique<OpensslChannel>(tls, context, ssl, fd);
  if (IsAddressLiteral(host)) {
    tls.X509_VERIFY_PARAM_set1_ip_asc(tls.SSL_get0_param(ssl), host.c_str());
  } else {
    tls.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
    tls.SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    tls.SSL_set1_host(ssl, host.c_str());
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
    tls.ERR_clear_error();
    const int done = tls.SSL_connect(ssl);
    if (done == 1) break;
    const int error = tls.SSL_get_error(ssl, done);
    if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && WaitForSocket(fd, error, deadline)) {
      continue;
    }
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      result->detail = deadline.Left() == 0 ? "the TLS handshake did not end in time"
                                            : "the connection closed during the TLS handshake";
    } else {
      result->detail = LibraryError(tls, "the connection closed during the TLS handshake");
    }
    return nullptr;
  }
  result->session =
      std::string(tls.SSL_get_version(ssl)) + " " + tls.SSL_CIPHER_get_name(tls.SSL_get_current_cipher(ssl));
  CheckCertificate(tls, ssl, result);
  return channel;
}

}  // namespace velqo::platform::posix
