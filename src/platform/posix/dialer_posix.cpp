#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the dial-up layer lands: no phonebook, no connections.
class NoDialer final : public RemoteAccess {
 public:
  bool ListEntries(std::vector<std::string>*) override { return false; }
  bool CountConnections(int* count) override {
    *count = 0;
    return false;
  }
  uint32_t Dial(const DialParams&, DialHandle* handle) override {
    *handle = 0;
    return 1;
  }
  void HangUp(DialHandle) override {}
};

}  // namespace

RemoteAccess& Dialer() {
  static NoDialer dialer;
  return dialer;
}

}  // namespace velqo::platform::posix
