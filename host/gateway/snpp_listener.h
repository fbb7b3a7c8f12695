// The gateway's SNPP listener: one thread that accepts clients, reads their
// lines and answers them through an SnppSession each. Past the limit of
// connections a new one is closed at once; a client that completes no line
// for the idle time (one that drips bytes too) is closed.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "gateway.h"

namespace velqo::gateway {

class SnppListener {
 public:
  explicit SnppListener(Gateway& gateway);
  ~SnppListener();

  bool Start(const GatewayConfig& config, std::string* why);
  // SIGHUP's limits and callers; the address stays.
  void Reconfigure(const GatewayConfig& config);
  // Takes no new connection; the ones open go on.
  void Quiesce();
  void Stop();

  struct Loop;

 private:
  Gateway& gateway_;
  std::unique_ptr<Loop> loop_;
  std::thread thread_;
};

}  // namespace velqo::gateway
