// What a carrier's answer says, and what that means for the page.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "platform/xml_reader.h"

namespace velqo {

enum class WctpAnswerKind {
  kSuccess,     // wctp-Success (wctp-ClientSuccess for a transient client)
  kFailure,     // wctp-Failure
  kUnreadable,  // no WCTP answer in it, or one without a whole-number code
};

struct WctpAnswer {
  WctpAnswerKind kind = WctpAnswerKind::kUnreadable;
  int code = 0;           // successCode or errorCode
  std::string code_text;  // successText or errorText, UTF-8
  std::string content;    // the element's own text, UTF-8
};

// Reads the answer from a parsed document: a wctp-Operation whose answer
// (wctp-Confirmation, wctp-SubmitClientResponse, or any other operation)
// holds a wctp-Success, wctp-ClientSuccess or wctp-Failure. Null: the body was
// no XML at all.
WctpAnswer ReadWctpAnswer(const platform::XmlElement* root);

enum class PageOutcome {
  kAccepted,  // the carrier took it and will deliver it
  kRefused,   // the carrier refused it for good: the same page fails again
  kNotSent,   // the carrier did not take it; it may pass later
  kUnknown,   // the carrier may have taken it
};

// The page's outcome from what the exchange came to and, for an HTTP 200,
// the answer read from its body.
//   success 200-299                      accepted
//   failure 300-599                      refused (the request, its content, the message)
//   failure 600 and up                   not sent (the carrier's own trouble)
//   HTTP status other than 200           not sent
//   nothing posted (no connection, a time-out before the body, a
//   certificate that does not check out, an unusable URL)        not sent
//   the body sent, then no whole answer  unknown
//   an HTTP 200 without a readable answer, or one that contradicts
//   itself (a success with a failure's code)                     unknown
PageOutcome JudgePage(const platform::HttpResult& exchange, const WctpAnswer& answer);

// UTF-8 from the carrier as one line of CP866: a character that the code
// page lacks becomes "?", every control character a blank, and no blanks
// stand at the ends.
std::string Cp866Line(std::string_view utf8);

// The carrier's words for the log and the boxes, in CP866 on one line:
// the code's text and the element's text, " - " between them when both are
// there.
std::string CarrierWords(const WctpAnswer& answer);

}  // namespace velqo
