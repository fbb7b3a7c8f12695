// Carriers' answers of any bytes, read by the XML parser and judged. What
// comes out obeys the rules of the outcomes: a page counts as accepted only
// on a success with a 2xx code, refused only on a failure of 300 to 599, and
// the carrier's words are one line of CP866 without control characters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "platform/posix/posix_layers.h"
#include "wctp/wctp_answer.h"

namespace {

using velqo::PageOutcome;
using velqo::WctpAnswerKind;
using velqo::platform::HttpOutcome;
using velqo::platform::HttpResult;
using velqo::platform::XmlElement;

int Depth(const XmlElement& element) {
  int deepest = 0;
  for (const XmlElement& child : element.children) {
    const int depth = Depth(child);
    if (depth > deepest) deepest = depth;
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::optional<XmlElement> root = velqo::platform::posix::Xml().Parse(body);
  if (root) FUZZ_CHECK(Depth(*root) <= velqo::platform::kDeepestXml);
  const velqo::WctpAnswer answer = velqo::ReadWctpAnswer(root ? &*root : nullptr);
  if (!root) FUZZ_CHECK(answer.kind == WctpAnswerKind::kUnreadable);
  if (answer.kind == WctpAnswerKind::kUnreadable) FUZZ_CHECK(answer.code == 0);
  FUZZ_CHECK(answer.code >= 0 && answer.code <= 999999);

  HttpResult exchange;
  exchange.outcome = HttpOutcome::kAnswered;
  exchange.status = 200;
  const PageOutcome outcome = velqo::JudgePage(exchange, answer);
  switch (outcome) {
    case PageOutcome::kAccepted:
      FUZZ_CHECK(answer.kind == WctpAnswerKind::kSuccess && answer.code >= 200 && answer.code <= 299);
      break;
    case PageOutcome::kRefused:
      FUZZ_CHECK(answer.kind == WctpAnswerKind::kFailure && answer.code >= 300 && answer.code <= 599);
      break;
    case PageOutcome::kNotSent:
      FUZZ_CHECK(answer.kind == WctpAnswerKind::kFailure && answer.code >= 600);
      break;
    case PageOutcome::kUnknown:
      break;
  }
  // Any other HTTP status leaves the page not sent, whatever the body says.
  exchange.status = 500;
  FUZZ_CHECK(velqo::JudgePage(exchange, answer) == PageOutcome::kNotSent);

  const std::string words = velqo::CarrierWords(answer);
  for (char c : words) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  FUZZ_CHECK(words.empty() || (words.front() != ' ' && words.back() != ' '));
  return 0;
}
