// How many pages each caller may hand the gateway: `per_minute` in any
// minute, refilled steadily (a bucket of that size). A request is taken
// whole or not at all, so nothing is kept past the limit. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace velqo::gateway {

class RateLimit {
 public:
  explicit RateLimit(int per_minute) : per_minute_(per_minute) {}

  // True, counting them, when `pages` more fit the caller's minute at
  // `now_ms`; false, counting nothing, when they do not. 0 a minute: no limit.
  bool Take(const std::string& caller, int pages, int64_t now_ms);

 private:
  struct Bucket {
    double left = 0;
    int64_t at_ms = 0;
  };
  int per_minute_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace velqo::gateway
