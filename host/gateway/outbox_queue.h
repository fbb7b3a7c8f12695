// The gateway's outbox: where the pages it takes are kept, synced, before
// any caller hears that they were taken, and from which they are delivered
// by the routes, in the background.
#pragma once

#include <string>

#include "gateway.h"
#include "metrics.h"

namespace velqo::gateway {

class OutboxQueue final : public PageQueue {
 public:
  OutboxQueue(std::string program, std::string plugin, Metrics& metrics)
      : program_(std::move(program)), plugin_(std::move(plugin)), metrics_(metrics) {}

  bool Open(const GatewayConfig& config, std::string* why);
  Kept Keep(const std::vector<RoutedSend>& sends) override;
  std::optional<PageRecord> Find(const std::string& id) override;
  // Once a second: starts what is due, takes in what ended.
  void Tick(const GatewayConfig& config);
  // Ends the step under way; the outbox keeps the record.
  void Stop();

 private:
  std::string program_;
  std::string plugin_;
  Metrics& metrics_;
};

}  // namespace velqo::gateway
