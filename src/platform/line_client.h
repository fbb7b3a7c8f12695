// A TCP client that speaks in CR LF terminated lines.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velqo::platform {

class LineClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's name does not resolve to an address (no such name, or no answer
// from the name service): nothing was connected to.
class LineClientUnresolved : public LineClientError {
 public:
  using LineClientError::LineClientError;
};

// Waits that no caller chooses. A connect attempt to one address, and a send
// that the peer does not take in, give up after these many milliseconds, so
// that a dead peer never holds the host for good.
inline constexpr int kConnectLimitMs = 20000;
inline constexpr int kSendLimitMs = 20000;

// How the connection stands once a read, a wait or a send found nothing more
// to be had from it.
enum class ConnectionEnd {
  kOpen,          // still open, as far as is known: what was waited for did not come in time
  kClosedByPeer,  // the peer closed it (an orderly end of the stream)
  kResetByPeer,   // the peer reset it (or went away: the connection was refused or aborted)
  kFailed,        // a failure of this end, or one that tells nothing of the peer
};

// What TLS on a connection is asked to check.
struct TlsRequest {
  // A file of trusted certificates (PEM) that takes the place of the
  // system's; empty: the system's.
  std::string trusted_certificates;
  // The longest the handshake may take.
  int limit_ms = kConnectLimitMs;
};

// How TLS on a connection came out.
enum class TlsOutcome {
  kUnusable,   // the trusted certificates file cannot be used; nothing was sent
  kFailed,     // no TLS session (a failed handshake, a broken connection): the client is disconnected
  kUntrusted,  // a TLS session, but the server's certificate does not check out for the host's name
  kTrusted,    // a TLS session with a certificate that checks out
};

struct TlsResult {
  TlsOutcome outcome = TlsOutcome::kFailed;
  // For a session, its protocol and cipher ("TLSv1.3 TLS_AES_256_GCM_SHA384");
  // otherwise empty.
  std::string session;
  // Why the certificate did not check out or the handshake failed, in the
  // library's words; empty for a trusted session.
  std::string detail;
};

class LineClient {
 public:
  virtual ~LineClient() = default;  // releases the client, disconnecting it first
  // The endpoint of the next connect: a host name or an IPv4 or IPv6 address.
  virtual void SetHost(const std::string& host) = 0;
  virtual void SetPort(int port) = 0;
  // Opens the connection to Host:Port, trying each address the name resolves
  // to in order. Throws LineClientError on any failure, LineClientUnresolved
  // when the name resolves to none, leaving nothing connected.
  virtual void Connect() = 0;
  // True while the client holds an open connection that the peer has not
  // closed.
  virtual bool Connected() = 0;
  // Writes the text and CR LF; all bytes are written before it returns. False
  // when they could not be written (the peer is gone, a socket error).
  virtual bool SendLine(std::string_view text) = 0;
  // Writes the bytes as they are, all of them. False on failure.
  virtual bool SendRaw(std::string_view bytes) = 0;
  // True as soon as received data can be read (already held, or the socket
  // becomes readable within `ms`, a closed connection included); false when
  // the time passes without data. A negative `ms` is taken as 0.
  virtual bool WaitForData(int ms) = 0;
  // True when received bytes wait unread at this moment, or the peer has
  // closed: what WaitForData(0) tells, without waiting.
  virtual bool DataWaiting() = 0;
  // Receives once, waiting up to `limit_ms` for the first byte, and hands
  // over everything the client holds. False when nothing came within the
  // limit, or the connection closed or failed with nothing held: nothing was
  // read. A negative `limit_ms` is taken as 0. There is no unbounded read.
  virtual bool ReadReceived(std::string* data, int limit_ms) = 0;
  // How the connection stands; kOpen until a call found it gone, and again
  // after Connect and Disconnect.
  virtual ConnectionEnd End() { return ConnectionEnd::kOpen; }
  // The numeric address of this end of the open connection ("192.0.2.7",
  // "2001:db8::7"); empty when nothing is connected or it cannot be told.
  virtual std::string LocalAddress() = 0;
  // Starts TLS (1.2 at least) on the open connection, so that every byte
  // after it, both ways, goes inside the session: at once after Connect for
  // TLS from the first byte, or after the server agreed to start it. The
  // server's certificate is checked against the trusted certificates and the
  // host given to SetHost (a name, or an address literal), but a session is
  // kept whatever the check finds: the caller decides what an untrusted one
  // may carry. Data already received in clear is never taken for the
  // handshake's: the handshake fails instead.
  virtual TlsResult StartTls(const TlsRequest& request) = 0;
  // Closes the connection (ending its TLS session first, if any); never fails.
  virtual void Disconnect() = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  virtual std::unique_ptr<LineClient> CreateLineClient() = 0;
  // The name of this machine, its fully qualified one (with a dot) when the
  // machine has one; never empty.
  virtual std::string LocalHostName() = 0;
};

}  // namespace velqo::platform
