/*
 * Turns a carrier's parsed answer into an outcome for the page and into words to show.
 * ReadWctpAnswer finds the answer element and its code, JudgePage weighs them together with the
 * HTTP exchange, and CarrierWords joins the texts into one CP866 line. An answer without a usable
 * code stays kUnreadable, which after an HTTP 200 means unknown, not failed.
 */
#include "wctp/wctp_answer.h"

#include <string_view>

#include "text/utf8.h"

namespace velqo {
namespace {

using platform::HttpOutcome;
using platform::XmlElement;

// The code of an answer element: decimal digits, blanks around them at most.
bool ReadCode(const std::string* text, int* code) {
  if (text == nullptr) return false;
  const std::size_t first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const std::string_view digits =
      std::string_view(*text).substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
  // Six digits at most, leading zeros included, keep value below 1000000 and so within an int.
  if (digits.size() > 6) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *code = value;
  return true;
}

WctpAnswer FromElement(const XmlElement& element) {
  WctpAnswer answer;
  // Any name but wctp-Failure is taken for a success, which holds only because the caller passes
  // elements that IsAnswer let through.
  const bool success = element.name != "wctp-Failure";
  const std::string* code = element.Attribute(success ? "successCode" : "errorCode");
  const std::string* text = element.Attribute(success ? "successText" : "errorText");
  // The texts stay empty too, so CarrierWords has nothing to show for such an answer.
  if (!ReadCode(code, &answer.code)) return answer;
  answer.kind = success ? WctpAnswerKind::kSuccess : WctpAnswerKind::kFailure;
  if (text != nullptr) answer.code_text = *text;
  answer.content = element.text;
  return answer;
}

bool IsAnswer(const XmlElement& element) {
  return element.name == "wctp-Success" || element.name == "wctp-ClientSuccess" ||
         element.name == "wctp-Failure";
}

}  // namespace

WctpAnswer ReadWctpAnswer(const XmlElement* root) {
  if (root == nullptr || root->name != "wctp-Operation") return {};
  // The answer element sits in the operation that answers, one level down; a
  // carrier that leaves that level out is read too.
  for (const XmlElement& child : root->children) {
    // The first answer element in document order decides; later ones are not looked at.
    if (IsAnswer(child)) return FromElement(child);
    for (const XmlElement& inner : child.children) {
      if (IsAnswer(inner)) return FromElement(inner);
    }
  }
  return {};
}

PageOutcome JudgePage(const platform::HttpResult& exchange, const WctpAnswer& answer) {
  switch (exchange.outcome) {
    case HttpOutcome::kLostAfterSending:
    case HttpOutcome::kNoAnswer:
      // The page may have reached the carrier, so neither the status nor the answer is consulted.
      return PageOutcome::kUnknown;
    case HttpOutcome::kAnswered:
      break;
    // An outcome added to HttpOutcome counts as not sent unless it gets a case above.
    default:
      return PageOutcome::kNotSent;
  }
  if (exchange.status != 200) return PageOutcome::kNotSent;
  if (answer.kind == WctpAnswerKind::kSuccess && answer.code >= 200 && answer.code <= 299) {
    return PageOutcome::kAccepted;
  }
  // Failure 403 is refused for good, while 604 may pass later. A failure with a code below 300,
  // like a success outside 200 to 299, falls through to unknown.
  if (answer.kind == WctpAnswerKind::kFailure && answer.code >= 300) {
    return answer.code <= 599 ? PageOutcome::kRefused : PageOutcome::kNotSent;
  }
  return PageOutcome::kUnknown;
}

std::string Cp866Line(std::string_view utf8) {
  std::string line = Utf8ToCp866(utf8);
  for (char& c : line) {
    // Done before the trimming, so that line breaks at the ends go as well: "\r\nOK\n" becomes
    // "OK". Blanks inside the line are kept. Without the cast, Cyrillic bytes could compare as
    // negative and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string CarrierWords(const WctpAnswer& answer) {
  const std::string code_text = Cp866Line(answer.code_text);
  const std::string content = Cp866Line(answer.content);
  // With both texts empty this returns an empty string, without the dash.
  if (code_text.empty()) return content;
  if (content.empty()) return code_text;
  return code_text + " - " + content;
}

}  // namespace velqo
