// One WCTP operation: the document posted to the carrier, the answer read
// and judged. No host calls: what to show and log is the caller's.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "wctp/wctp_answer.h"

namespace velqo {

struct WctpCarrier {
  std::string url;
  std::string trusted_certificates;  // empty: the system's
  int connect_timeout_ms = 10000;
  int answer_timeout_ms = 30000;
};

struct WctpResult {
  PageOutcome outcome = PageOutcome::kNotSent;
  platform::HttpResult exchange;  // what the HTTP exchange came to
  WctpAnswer answer;              // read from an HTTP 200's body
};

WctpResult ExchangeWctp(const WctpCarrier& carrier, const std::string& document);

// True for a URL that sends the page unencrypted (http://, in any case).
bool IsPlainHttp(std::string_view url);

}  // namespace velqo
