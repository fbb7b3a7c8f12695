// The gateway's configuration, gateway.toml: its listeners, who may page
// through it, its limits, where it keeps its state, the text of an alert, and
// the rules that route pager ids. Read whole, and refused whole with every
// problem named by its line, so that a bad file never half-applies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listen_address.h"
#include "routing.h"

namespace velqo::gateway {

inline constexpr const char kDefaultAlertTemplate[] =
    "[{{status}}] {{commonLabels.alertname}}: {{commonAnnotations.summary}}";

struct Limits {
  int connections = 256;     // at once, on each listener
  int idle_seconds = 60;     // a connection that says nothing for this long is closed
  int request_seconds = 10;  // for an HTTP request's head and body
  std::size_t body_bytes = 64 * 1024;
  int pages_per_minute = 60;  // for each caller; 0: no limit
};

struct GatewayConfig {
  std::optional<ListenAddress> snpp;  // nothing: no SNPP listener
  bool plain_snpp = false;            // an SNPP listener off loopback is allowed, in clear
  std::optional<ListenAddress> http;  // nothing: no HTTP listener
  std::string certificate;            // PEM files: HTTPS when both are given
  std::string key;
  bool anonymous = false;  // loopback callers need no token or login
  Limits limits;
  std::string state_folder;  // the gateway's outbox and its pages' records
  std::string alert_template = kDefaultAlertTemplate;
  std::vector<RouteRule> rules;

  bool Https() const { return !certificate.empty(); }
};

// What the configuration falls back on where it says nothing.
struct ConfigDefaults {
  int snpp_port = 4444;
  std::string state_folder;
};

// Reads the configuration; nothing when it has problems, each of which is
// a line of `problems` ("gateway.toml:12: ...").
std::optional<GatewayConfig> ParseConfig(std::string_view text, const std::string& source,
                                         const ConfigDefaults& defaults, std::vector<std::string>* problems);

}  // namespace velqo::gateway
