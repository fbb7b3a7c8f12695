/*
 * Keeps the gateway's counts under one mutex and renders them as Prometheus text. Add and Refusal
 * accumulate, while SetWaiting replaces the gauges with a new snapshot. Text() walks fixed lists
 * of routes and reasons instead of the maps, so a series shows 0 before its first event, and a
 * label needs its place in those lists to be printed.
 */
#include "metrics.h"

namespace velqo::gateway {
namespace {

const char* const kRoutes[] = {"snpp", "smtp", "dtmf", "tap", "wctp"};

struct Family {
  const char* name;
  const char* help;
};
// The order is that of Metrics::Counter, because Text() uses one index for this table and for
// counters_: index 2 is both kRefused and the "refused" family. A new counter needs a row here, an
// enum value, a larger counters_ and a higher loop bound.
const Family kCounters[] = {
    {"velqo_gateway_pages_taken_total", "Pages the gateway took and kept in its outbox."},
    {"velqo_gateway_pages_delivered_total", "Pages the far end accepted (DTMF: sent)."},
    {"velqo_gateway_pages_refused_total", "Pages the far end refused for good."},
    {"velqo_gateway_pages_given_up_total", "Pages given up after the outbox's limit of tries."},
};

}  // namespace

void Metrics::Add(Counter counter, const std::string& route, int64_t count) {
  std::lock_guard<std::mutex> hold(mutex_);
  counters_[counter][route] += count;
}

void Metrics::Refusal(const std::string& reason) {
  std::lock_guard<std::mutex> hold(mutex_);
  ++refusals_[reason];
}

void Metrics::SetWaiting(std::map<std::string, int64_t> waiting, int64_t outbox_depth) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The whole map is replaced, so a route missing from the new snapshot reads 0 again instead of
  // keeping its old number.
  waiting_ = std::move(waiting);
  depth_ = outbox_depth;
}

std::string Metrics::Text() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string out;
  auto family = [&](const char* name, const char* help, const char* type) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  for (int i = 0; i < 4; ++i) {
    family(kCounters[i].name, kCounters[i].help, "counter");
    for (const char* route : kRoutes) {
      // find, unlike operator[], adds no empty entry to the map while it is only being read.
      const auto found = counters_[i].find(route);
      out += std::string(kCounters[i].name) + "{route=\"" + route + "\"} " +
             std::to_string(found == counters_[i].end() ? 0 : found->second) + "\n";
    }
  }
  family("velqo_gateway_pages_waiting", "Pages in the outbox that wait to be sent again.", "gauge");
  for (const char* route : kRoutes) {
    const auto found = waiting_.find(route);
    out += std::string("velqo_gateway_pages_waiting{route=\"") + route + "\"} " +
           std::to_string(found == waiting_.end() ? 0 : found->second) + "\n";
  }
  family("velqo_gateway_outbox_depth", "Entries in the gateway's outbox.", "gauge");
  out += "velqo_gateway_outbox_depth " + std::to_string(depth_) + "\n";
  family("velqo_gateway_requests_refused_total", "Requests refused before anything was kept, by reason.", "counter");
  for (const char* reason : {"auth", "bad", "body", "rate", "route"}) {
    const auto found = refusals_.find(reason);
    out += std::string("velqo_gateway_requests_refused_total{reason=\"") + reason + "\"} " +
           std::to_string(found == refusals_.end() ? 0 : found->second) + "\n";
  }
  return out;
}

}  // namespace velqo::gateway
