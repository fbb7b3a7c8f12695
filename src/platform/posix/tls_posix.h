// TLS over a connected socket, with OpenSSL: the session that the line
// client's bytes go through once StartTls has made one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/line_client.h"

namespace velqo::platform::posix {

class TlsChannel {
 public:
  virtual ~TlsChannel() = default;
  // Writes every byte within `limit_ms`; false when they could not all go.
  virtual bool Write(std::string_view bytes, int limit_ms) = 0;
  enum class Got { kData, kNothing, kClosed };
  // Appends what the session has decrypted, waiting up to `limit_ms` for the
  // first of it. kClosed once the peer ended the session or the connection
  // failed.
  virtual Got Read(std::string* data, int limit_ms) = 0;
  // Ends the session with its closing alert, at most briefly; the socket
  // stays with the caller.
  virtual void Close() = 0;
};

// Runs the handshake on `fd` (connected; made non-blocking here for good) for
// `host`. The channel, or null with `result` saying why; `result` always
// tells how the certificate checked out.
std::unique_ptr<TlsChannel> StartTlsChannel(int fd, const std::string& host, const TlsRequest& request,
                                            TlsResult* result);

}  // namespace velqo::platform::posix
