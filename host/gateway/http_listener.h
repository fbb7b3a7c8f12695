// The gateway's HTTP listener, on libmicrohttpd: the API (POST /v1/pages,
// GET /v1/pages/ID), the alerting webhook (POST /v1/alertmanager?to=IDS),
// GET /healthz and GET /metrics; HTTPS when the configuration gives a
// certificate and key. libmicrohttpd keeps the limit of connections and the
// idle time; a watchdog of ours gives each request its time for head and
// body, so that a client that drips bytes is closed however slowly it sends.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gateway.h"

namespace velqo::gateway {

class HttpListener {
 public:
  explicit HttpListener(Gateway& gateway);
  ~HttpListener();

  // Listens where the configuration says; false, with `why`, when it cannot.
  bool Start(const GatewayConfig& config, std::string* why);
  // SIGHUP's configuration: its limits, template and callers; the address stays.
  void Reconfigure(const GatewayConfig& config);
  // Takes no new connection; the ones open finish what they are doing.
  void Quiesce();
  void Stop();
  // GET /healthz answers 200 while this is true.
  std::atomic<bool> taking{true};

  struct State;

 private:
  Gateway& gateway_;
  std::unique_ptr<State> state_;
};

}  // namespace velqo::gateway
