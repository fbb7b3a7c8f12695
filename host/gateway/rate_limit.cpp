#include "rate_limit.h"

#include <algorithm>

namespace velqo::gateway {

bool RateLimit::Take(const std::string& caller, int pages, int64_t now_ms) {
  if (per_minute_ <= 0) return true;
  std::lock_guard<std::mutex> hold(mutex_);
  // Buckets that have filled up again say nothing a new one would not: they
  // go, so that callers that come once cost nothing.
  if (buckets_.size() > 10000) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      it = now_ms - it->second.at_ms >= 60000 ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(caller);
  Bucket& bucket = it->second;
  if (fresh) {
    bucket.left = per_minute_;
  } else {
    bucket.left = std::min<double>(per_minute_, bucket.left + (now_ms - bucket.at_ms) * per_minute_ / 60000.0);
  }
  bucket.at_ms = now_ms;
  if (bucket.left + 1e-9 < pages) return false;
  bucket.left -= pages;
  return true;
}

}  // namespace velqo::gateway
