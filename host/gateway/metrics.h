// What the gateway counts, for GET /metrics in Prometheus' text format:
// pages taken, delivered, refused and given up for each route, pages waiting
// for each route, the outbox's depth, and requests refused by a limit.
// Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace velqo::gateway {

class Metrics {
 public:
  enum Counter { kTaken, kDelivered, kRefused, kGivenUp };
  void Add(Counter counter, const std::string& route, int64_t count = 1);
  // Why a request was refused before anything was kept: "rate", "auth", "body", "route", "bad".
  void Refusal(const std::string& reason);
  // What waits now, by route, and the outbox's files.
  void SetWaiting(std::map<std::string, int64_t> waiting, int64_t outbox_depth);

  std::string Text();

 private:
  std::mutex mutex_;
  std::map<std::string, int64_t> counters_[4];
  std::map<std::string, int64_t> refusals_;
  std::map<std::string, int64_t> waiting_;
  int64_t depth_ = 0;
};

}  // namespace velqo::gateway
