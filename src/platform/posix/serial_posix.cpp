#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the serial port layer lands: no port can be opened.
class NoPorts final : public SerialPorts {
 public:
  std::unique_ptr<SerialPort> Open(int32_t) override { return nullptr; }
};

}  // namespace

SerialPorts& Ports() {
  static NoPorts ports;
  return ports;
}

}  // namespace velqo::platform::posix
