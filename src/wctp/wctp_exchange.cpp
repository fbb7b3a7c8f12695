#include "wctp/wctp_exchange.h"

#include <algorithm>
#include <optional>

#include "platform/platform.h"

namespace velqo {

WctpResult ExchangeWctp(const WctpCarrier& carrier, const std::string& document) {
  platform::HttpRequest request;
  request.url = carrier.url;
  request.content_type = "text/xml";
  request.body = document;
  request.trusted_certificates = carrier.trusted_certificates;
  request.connect_timeout_ms = carrier.connect_timeout_ms;
  request.answer_timeout_ms = carrier.answer_timeout_ms;
  request.before_body = carrier.before_document;

  WctpResult result;
  result.exchange = platform::Current().http->Post(request);
  if (result.exchange.outcome == platform::HttpOutcome::kAnswered && result.exchange.status == 200) {
    const std::optional<platform::XmlElement> root = platform::Current().xml->Parse(result.exchange.body);
    result.answer = ReadWctpAnswer(root ? &*root : nullptr);
  }
  result.outcome = JudgePage(result.exchange, result.answer);
  return result;
}

namespace {

bool StartsWithScheme(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

bool IsPlainHttp(std::string_view url) { return StartsWithScheme(url, "http://"); }

bool IsHttpUrl(std::string_view url) {
  const std::size_t scheme = IsPlainHttp(url) ? 7 : StartsWithScheme(url, "https://") ? 8 : 0;
  return scheme != 0 && url.size() > scheme;
}

namespace {

// What stands between "//" and the path, the query or the fragment, without
// a user part: "host", "host:port", "[::1]:port".
std::string_view Authority(std::string_view url) {
  const std::size_t slashes = url.find("//");
  if (slashes == std::string_view::npos) return "";
  std::string_view rest = url.substr(slashes + 2);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  return rest;
}

// Where the host ends in an authority: after the brackets of an IPv6
// address, else at the colon before the port.
std::size_t HostEnd(std::string_view authority) {
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    return close == std::string_view::npos ? authority.size() : close + 1;
  }
  return std::min(authority.find(':'), authority.size());
}

}  // namespace

bool UrlHasCredentials(std::string_view url) {
  const std::size_t slashes = url.find("//");
  if (slashes == std::string_view::npos) return false;
  std::string_view rest = url.substr(slashes + 2);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest.find('@') != std::string_view::npos;
}

std::string UrlHost(std::string_view url) {
  const std::string_view authority = Authority(url);
  std::string_view host = authority.substr(0, HostEnd(authority));
  if (!host.empty() && host[0] == '[') {
    if (host.back() != ']') return "";
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

int UrlPort(std::string_view url) {
  const std::string_view authority = Authority(url);
  const std::string_view port = authority.substr(HostEnd(authority));
  if (port.size() <= 1 || port[0] != ':') {
    if (IsPlainHttp(url)) return 80;
    return StartsWithScheme(url, "https://") ? 443 : 0;
  }
  int number = 0;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9' || number > 65535) return 0;
    number = number * 10 + (c - '0');
  }
  return number <= 65535 ? number : 0;
}

}  // namespace velqo
