#include "outbox_queue.h"

namespace velqo::gateway {

bool OutboxQueue::Open(const GatewayConfig& /*config*/, std::string* /*why*/) { return true; }

PageQueue::Kept OutboxQueue::Keep(const std::vector<RoutedSend>& /*sends*/) {
  Kept kept;
  kept.why = "delivery is not built yet";
  return kept;
}

std::optional<PageRecord> OutboxQueue::Find(const std::string& /*id*/) { return std::nullopt; }

void OutboxQueue::Tick(const GatewayConfig& /*config*/) {}

void OutboxQueue::Stop() {}

}  // namespace velqo::gateway
