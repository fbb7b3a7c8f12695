#include "wctp/wctp_exchange.h"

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

  WctpResult result;
  result.exchange = platform::Current().http->Post(request);
  if (result.exchange.outcome == platform::HttpOutcome::kAnswered && result.exchange.status == 200) {
    const std::optional<platform::XmlElement> root = platform::Current().xml->Parse(result.exchange.body);
    result.answer = ReadWctpAnswer(root ? &*root : nullptr);
  }
  result.outcome = JudgePage(result.exchange, result.answer);
  return result;
}

bool IsPlainHttp(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace velqo
