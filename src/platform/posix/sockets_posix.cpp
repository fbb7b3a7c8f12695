#include "platform/posix/posix_layers.h"

namespace velqo::platform::posix {
namespace {

// Placeholder until the TCP line client lands: every connect fails.
class NoLineClient final : public LineClient {
 public:
  void SetHost(const std::string&) override {}
  void SetPort(int) override {}
  void Connect() override { throw LineClientError("no line client on this build"); }
  bool Connected() override { return false; }
  bool SendLine(std::string_view) override { return false; }
  bool SendRaw(std::string_view) override { return false; }
  bool WaitForData(int) override { return false; }
  bool ReadReceived(std::string*) override { return false; }
  void Disconnect() override {}
};

class NoNetwork final : public Network {
 public:
  std::unique_ptr<LineClient> CreateLineClient() override { return std::make_unique<NoLineClient>(); }
  std::string LocalHostName() override { return "localhost"; }
};

}  // namespace

Network& Sockets() {
  static NoNetwork network;
  return network;
}

}  // namespace velqo::platform::posix
