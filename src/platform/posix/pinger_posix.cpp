#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the ICMP layer lands.
class NoPinger final : public Pinger {
 public:
  PingResult Ping(const std::string&, int) override { return PingResult::kSetupFailed; }
};

}  // namespace

Pinger& IcmpPinger() {
  static NoPinger pinger;
  return pinger;
}

}  // namespace velqo::platform::posix
