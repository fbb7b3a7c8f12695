// One ICMP echo to a host.
#pragma once

#include <string>

namespace velqo::platform {

enum class PingResult {
  kReply,        // an echo reply came within the timeout
  kNoReply,      // no reply in time, or the name does not resolve
  kSetupFailed,  // the ping could not be set up (no ICMP socket, no library)
};

class Pinger {
 public:
  virtual ~Pinger() = default;
  // 56 bytes of data, time-to-live 64.
  virtual PingResult Ping(const std::string& host, int timeout_ms) = 0;
};

}  // namespace velqo::platform
