// TLS over a connected socket with the system's own TLS (Schannel, through
// SSPI): the session that the line client's bytes go through once StartTls
// has made one.
#pragma once

#include <winsock2.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/line_client.h"

namespace velqo::platform::win32 {

class TlsChannel {
 public:
  virtual ~TlsChannel() = default;
  // Writes every byte; false when they could not all go.
  virtual bool Write(std::string_view bytes) = 0;
  enum class Got { kData, kNothing, kClosed };
  // Appends what the session has decrypted, waiting up to `limit_ms` for the
  // first of it. kClosed once the peer ended the session or the connection
  // failed.
  virtual Got Read(std::string* data, int limit_ms) = 0;
  // Ends the session with its closing alert; the socket stays with the caller.
  virtual void Close() = 0;
};

// Runs the handshake on `s` (connected, blocking, with its send time-out)
// for `host`. The channel, or null with `result` saying why; `result`
// always tells how the certificate checked out.
std::unique_ptr<TlsChannel> StartTlsChannel(SOCKET s, const std::string& host, const TlsRequest& request,
                                            TlsResult* result);

// Writes every byte to the socket; false when they could not all go.
bool SendAll(SOCKET s, std::string_view bytes);

}  // namespace velqo::platform::win32
