// One HTTP POST of a document to a URL (http:// or https://), with bounded
// waits, the system's proxy settings and the server's certificate always
// checked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace velqo::platform {

// Answers larger than this are not read to their end; the exchange counts as
// lost after the body was sent.
inline constexpr std::size_t kLongestHttpAnswer = 1024 * 1024;

struct HttpRequest {
  std::string url;           // http://host[:port]/path or https://...
  std::string content_type;  // the Content-Type header's value
  std::string body;          // sent as it is
  // A file of trusted certificates (PEM) that takes the place of the
  // system's for this request; empty: the system's.
  std::string trusted_certificates;
  int connect_timeout_ms = 10000;  // to reach the server and set up TLS
  // To send the body, and then to receive the whole answer.
  int answer_timeout_ms = 30000;
  // Asked once, as late as the client can, before the first byte of the body
  // goes (libcurl: once the connection and TLS stand; WinHTTP: before the
  // request is sent); when it answers false the body does not go, and the
  // outcome is kHeldBack. None: the body goes.
  std::function<bool()> before_body;
};

// What became of the request. Only the last two can have reached the server
// whole; everything before them posted nothing.
enum class HttpOutcome {
  kUnusable,              // the URL or the certificates file cannot be used; nothing was tried
  kHeldBack,              // before_body answered false: the body was not sent
  kUnresolved,            // the server's name resolves to no address; nothing was tried
  kConnectFailed,         // no connection, no TLS session
  kTimedOutBeforeSending, // the time-out passed before the whole body was sent
  kCertificateRejected,   // the server's certificate does not check out; nothing posted
  kLostAfterSending,      // the body was sent, then the connection broke or the answer was cut off
  kNoAnswer,              // the body was sent and no whole answer came within the answer time-out
  kAnswered,              // an answer: status and body
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kUnusable;
  int status = 0;      // the HTTP status of an answer
  std::string body;    // the answer's body
  std::string detail;  // what went wrong, in the library's words, for the log
};

// While it lives, posts to one server go over one connection (HTTP keep-alive).
class HttpKeep {
 public:
  virtual ~HttpKeep() = default;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Blocks until the answer, a failure or a time-out. Never throws.
  virtual HttpResult Post(const HttpRequest& request) = 0;
  // The posts that follow, to one server, share a connection while the keep
  // lives; a post never goes twice over it (a connection found dead after
  // the body went out is a lost answer, never a post again). Null when every
  // post has a connection of its own.
  virtual std::unique_ptr<HttpKeep> KeepConnections() { return nullptr; }
};

}  // namespace velqo::platform
