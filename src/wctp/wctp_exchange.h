// One WCTP operation: the document posted to the carrier, the answer read
// and judged. No host calls: what to show and log is the caller's.
#pragma once

#include <functional>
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
  // Asked just before the document goes (platform::HttpRequest::before_body).
  std::function<bool()> before_document;
};

struct WctpResult {
  PageOutcome outcome = PageOutcome::kNotSent;
  platform::HttpResult exchange;  // what the HTTP exchange came to
  WctpAnswer answer;              // read from an HTTP 200's body
};

WctpResult ExchangeWctp(const WctpCarrier& carrier, const std::string& document);

// True for a URL that sends the page unencrypted (http://, in any case).
bool IsPlainHttp(std::string_view url);
// True for an https:// or http:// URL (in any case) with something after the scheme.
bool IsHttpUrl(std::string_view url);

// True for a URL that carries a user name or a password before its host
// ("https://user:pass@host/"): they would land in the log, the settings and
// the outbox in clear.
bool UrlHasCredentials(std::string_view url);

// The host that a URL names, for the ping: what stands between "//" and the
// path, the port or the query, without a user part or the brackets of an
// IPv6 address. Empty when there is none.
std::string UrlHost(std::string_view url);
// The port that a URL names, else that of its scheme (443 for https://, 80
// for http://); 0 when it names none that can be.
int UrlPort(std::string_view url);

}  // namespace velqo
