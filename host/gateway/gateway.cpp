/*
 * Takes page requests from the listeners, checks and routes them, and hands them to the queue.
 * Take groups the ids by rule into sends, asks the caller's rate limit, and only then lets the
 * queue keep them, answering with HTTP status codes. The mutex guards the configuration and the
 * limiter, which Reconfigure replaces together while requests may be arriving.
 */
#include "gateway.h"

#include <map>

namespace velqo::gateway {
namespace {

std::size_t Characters(const std::string& utf8) {
  std::size_t count = 0;
  // Counts the bytes that start a character: "é" is C3 A9 in UTF-8, and only C3 counts.
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

// What a page adds to its route's one-line send, where the route has a place for it.
std::vector<std::pair<std::string, std::string>> PageOptions(const PageRequest& request, const std::string& route) {
  std::vector<std::pair<std::string, std::string>> options;
  if (route == "snpp") {
    if (!request.subject.empty()) options.emplace_back("--subject", request.subject);
    if (!request.caller_id.empty()) options.emplace_back("--caller-id", request.caller_id);
    // A negative coverage means none was given; 0 is a value and is passed on.
    if (request.coverage >= 0) options.emplace_back("--coverage", std::to_string(request.coverage));
  }
  if ((route == "snpp" || route == "smtp") && !request.hold.empty()) options.emplace_back("--hold", request.hold);
  return options;
}

}  // namespace

Gateway::Gateway(GatewayConfig config, PageQueue& queue, Access& access, Metrics& metrics,
                 std::function<int64_t()> now_ms)
    : queue_(queue), access_(access), metrics_(metrics), now_ms_(std::move(now_ms)) {
  // Also makes the limiter, which is null until this call.
  Reconfigure(std::move(config));
}

void Gateway::Reconfigure(GatewayConfig config) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The limit is read before `config` is moved from. A new limiter starts afresh, so pages counted
  // so far are dropped.
  limit_ = std::make_unique<RateLimit>(config.limits.pages_per_minute);
  config_ = std::move(config);
}

GatewayConfig Gateway::Config() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Returns a copy, so callers never hold a reference that Reconfigure could change under them.
  return config_;
}

bool Gateway::Serves(const std::string& pager_id) {
  std::lock_guard<std::mutex> hold(mutex_);
  return UsablePagerId(pager_id) && RuleFor(config_.rules, pager_id) != nullptr;
}

Taken Gateway::Take(const PageRequest& request, const std::string& caller) {
  std::vector<RoutedSend> sends;
  {
    // The rule pointers below are good only while the configuration stays put, so the lock covers
    // all their use; `sends` holds copies and outlives it.
    std::lock_guard<std::mutex> hold(mutex_);
    if (!request.route.empty() && !KnownRoute(request.route)) {
      metrics_.Refusal("route");
      return {422, "\"" + request.route + "\" is no route (snpp, smtp, dtmf, tap or wctp)", {}};
    }
    if (request.text.empty()) {
      metrics_.Refusal("bad");
      return {422, "the text is empty", {}};
    }
    if (Characters(request.text) > kMostTextCharacters) {
      metrics_.Refusal("bad");
      return {
          422, "the text is longer than the " + std::to_string(kMostTextCharacters) + " characters a route takes", {}};
    }
    // The ids of one rule go in one send, in the order they came.
    std::map<const RouteRule*, std::size_t> send_of;
    for (const std::string& id : request.pager_ids) {
      if (!UsablePagerId(id)) {
        metrics_.Refusal("route");
        return {422, "\"" + id + "\" is no pager id", {}};
      }
      const RouteRule* rule = RuleFor(config_.rules, id, request.route);
      if (rule == nullptr) {
        metrics_.Refusal("route");
        return {422, "no rule routes " + id + (request.route.empty() ? "" : " by " + request.route), {}};
      }
      // For ids A, B, C where A and C share a rule, A opens send 0, B opens send 1, and C joins
      // send 0.
      auto [at, fresh] = send_of.try_emplace(rule, sends.size());
      if (fresh) sends.push_back({rule->route, {}, {}});
      sends[at->second].pager_ids.push_back(id);
    }
    // The map runs in order of pointer, but `at` leads back to each send's place, so the order of
    // the sends is kept.
    for (auto& [rule, at] : send_of) {
      sends[at].words = SendWords(*rule, sends[at].pager_ids, PageOptions(request, rule->route), request.text);
    }
    // Asked after the checks above, so a request they refuse never reaches the limiter. Each id
    // counts as one page.
    if (!limit_->Take(caller, static_cast<int>(request.pager_ids.size()), now_ms_())) {
      metrics_.Refusal("rate");
      return {
          429, "more than " + std::to_string(config_.limits.pages_per_minute) + " pages a minute from " + caller, {}};
    }
  }
  // Outside the lock, so that writing to the disk does not hold up other requests or Reconfigure.
  PageQueue::Kept kept = queue_.Keep(sends);
  if (!kept.ok) {
    metrics_.Refusal(kept.bad_input ? "route" : "bad");
    return {kept.bad_input ? 422 : 503, kept.why, {}};
  }
  for (const PageRecord& page : kept.pages) metrics_.Add(Metrics::kTaken, page.route);
  return {202, "", std::move(kept.pages)};
}

}  // namespace velqo::gateway
