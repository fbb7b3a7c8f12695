// Stand-ins for the dial-up service and the ping, for the tests of the dial-up
// rule and of the network send forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ping.h"
#include "platform/remote_access.h"

namespace velqo::testing {

// A phonebook, a number of active connections and a dial result that the test
// sets; every dial and hang-up is recorded.
class FakeRemoteAccess : public platform::RemoteAccess {
 public:
  bool ListEntries(std::vector<std::string>* names) override;
  bool CountConnections(int* count) override;
  uint32_t Dial(const platform::DialParams& params, platform::DialHandle* handle) override;
  void HangUp(platform::DialHandle handle) override;
  std::size_t LongestText() const override { return longest_text; }

  std::vector<std::string> entries;
  bool list_fails = false;
  int connections = 0;
  bool count_fails = false;
  uint32_t dial_result = 0;  // 0: the connection comes up (and counts as active)
  platform::DialHandle dial_handle = 7;
  std::size_t longest_text = 256;

  // Called inside each dial, before it returns; may look at the screen.
  std::function<void(const platform::DialParams&)> on_dial;

  std::vector<platform::DialParams> dials;
  std::vector<platform::DialHandle> hang_ups;
  int lists = 0, counts = 0;
};

// Answers every ping with `result`; records what was pinged.
class FakePinger : public platform::Pinger {
 public:
  platform::PingResult Ping(const std::string& host, int timeout_ms) override;

  platform::PingResult result = platform::PingResult::kReply;
  std::vector<std::string> hosts;
  std::vector<int> timeouts;
};

}  // namespace velqo::testing
