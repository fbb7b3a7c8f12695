// Where a listener of the gateway listens: a numeric address and a port,
// written "127.0.0.1:4444" or "[::1]:4444". Names are not taken, so that what
// the configuration says is what is bound, with no lookup in between.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqo::gateway {

struct ListenAddress {
  std::string host;  // "127.0.0.1", "::1", "0.0.0.0", "::"
  int port = 0;
  bool ipv6 = false;

  // Only this machine can reach it (127.0.0.0/8 or ::1).
  bool Loopback() const;
  bool operator==(const ListenAddress&) const = default;
  // As the configuration writes it.
  std::string Text() const;
};

// Nothing, with `why` filled, when the text is no numeric address and port.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* why);

}  // namespace velqo::gateway
