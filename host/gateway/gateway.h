// The gateway between its listeners and its outbox: a request is routed
// (each id to the first rule that serves it), held to the caller's limit,
// and kept whole or not at all; then the caller gets its pages' ids. What
// the HTTP and SNPP listeners share. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access.h"
#include "gateway_config.h"
#include "metrics.h"
#include "page_api.h"
#include "page_request.h"
#include "rate_limit.h"

namespace velqo::gateway {

// One one-line send: the ids of one rule with one message.
struct RoutedSend {
  std::string route;
  std::vector<std::string> pager_ids;
  std::vector<std::string> words;  // the one-line send's words, the verb first
};

// Where the pages go: the gateway's outbox, which delivers them.
class PageQueue {
 public:
  virtual ~PageQueue() = default;
  struct Kept {
    bool ok = false;
    bool bad_input = false;  // a route refused the send's values or text (else the disk failed)
    std::string why;
    std::vector<PageRecord> pages;  // one per id of each send, in order
  };
  // Keeps every page of every send, synced, or none of them.
  virtual Kept Keep(const std::vector<RoutedSend>& sends) = 0;
  // What became of a page; nothing for an id it never had (or forgot).
  virtual std::optional<PageRecord> Find(const std::string& id) = 0;
};

struct Taken {
  int status = 0;  // HTTP's: 202, or 400, 422, 429, 503
  std::string error;
  std::vector<PageRecord> pages;
};

// The most characters of a message that a route's form holds.
inline constexpr std::size_t kMostTextCharacters = 511;

class Gateway {
 public:
  Gateway(GatewayConfig config, PageQueue& queue, Access& access, Metrics& metrics, std::function<int64_t()> now_ms);

  // SIGHUP's new configuration: rules, limits and template; the listeners
  // stay as they were started.
  void Reconfigure(GatewayConfig config);
  GatewayConfig Config();

  bool Serves(const std::string& pager_id);
  Taken Take(const PageRequest& request, const std::string& caller);
  std::optional<PageRecord> Find(const std::string& id) { return queue_.Find(id); }

  Access& access() { return access_; }
  Metrics& metrics() { return metrics_; }
  PageQueue& queue() { return queue_; }

 private:
  std::mutex mutex_;
  GatewayConfig config_;
  std::unique_ptr<RateLimit> limit_;
  PageQueue& queue_;
  Access& access_;
  Metrics& metrics_;
  std::function<int64_t()> now_ms_;
};

}  // namespace velqo::gateway
