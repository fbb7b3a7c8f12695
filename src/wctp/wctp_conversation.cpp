#include "wctp/wctp_conversation.h"

#include <algorithm>
#include <vector>

#include "conversation/conversation.h"
#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "log/server_words.h"
#include "platform/platform.h"
#include "status/error_detail.h"
#include "status/status.h"
#include "wctp/wctp_exchange.h"
#include "wctp/wctp_page.h"
#include "wctp/wctp_verdict.h"

namespace velqo {
namespace {

using platform::HttpOutcome;

// "SubmitRequest for 1001 2/3": what the boxes and the log call the operation.
std::string Shown(const WctpValues& values, const std::string& part) {
  std::string shown = std::string(WctpOperationName(values.operation)) + " for " + OneLine(values.recipient_id);
  if (!part.empty()) shown += " " + part;
  return shown;
}

// The operation's summary: where it goes and who sends it, never the
// security code.
std::string OpeningLine(const WctpValues& values, const std::string& shown, bool plain) {
  std::string line = std::string(kLogOpening) + "Posting " + shown + " to " + OneLine(values.url) + " (sender " +
                     OneLine(values.sender_id);
  if (!values.message_id.empty()) line += ", messageID " + values.message_id;
  line += ")";
  if (plain) line += ", not encrypted (plain HTTP)";
  return line;
}

// The status box: the operation, the warning of a plain http:// URL, and the
// answer once it came.
void ShowProgress(const std::string& shown, bool plain, const std::string* answer) {
  std::vector<std::string> texts = {GetMsg(MStatusTitle), shown};
  if (plain) texts.push_back(GetText(MWctpPlainHttp));
  if (answer != nullptr) {
    texts.push_back(GetMsg(MServerReplyLine));
    texts.push_back(*answer);
    texts.push_back(kDividerLine);
    texts.push_back(GetMsg(MStatusBottom));
  }
  ShowBox(0, texts, 0);
}

// The error box of an exchange that ended without an answer.
int ErrorOf(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::kUnusable: return MErrWctpUnusable;
    case HttpOutcome::kCertificateRejected: return MErrWctpCertificate;
    case HttpOutcome::kUnresolved: return MErrUnresolved;
    case HttpOutcome::kHeldBack: return MErrOutboxUnwritable;
    case HttpOutcome::kConnectFailed:
    case HttpOutcome::kTimedOutBeforeSending: return MErrConnect;
    case HttpOutcome::kLostAfterSending:
    case HttpOutcome::kNoAnswer:
    case HttpOutcome::kAnswered: break;
  }
  return MErrNoReply;
}

WctpPage PageOf(const WctpValues& values) {
  WctpPage page;
  page.operation = values.operation;
  page.version = values.version;
  page.doctype = values.doctype;
  page.timestamp = platform::Current().clock->Now();
  page.message_id = values.message_id;
  page.sender_id = values.sender_id;
  page.security_code = values.security_code;
  page.recipient_id = values.recipient_id;
  page.text = values.text;
  return page;
}

WctpCarrier CarrierOf(const WctpValues& values) {
  WctpCarrier carrier;
  carrier.url = values.url;
  carrier.trusted_certificates = values.trusted_certificates;
  carrier.connect_timeout_ms = values.connect_timeout_ms;
  carrier.answer_timeout_ms = values.answer_timeout_ms;
  return carrier;
}

}  // namespace

const char* WctpOperationName(WctpOperation operation) {
  return operation == WctpOperation::kSubmitClientMessage ? "SubmitClientMessage" : "SubmitRequest";
}

bool WctpConversation(const WctpValues& values, const std::string& part, SendResults& results) {
  const bool plain = IsPlainHttp(values.url);
  const std::string shown = Shown(values, part);
  ShowProgress(shown, plain, nullptr);
  SendLog(OpeningLine(values, shown, plain));

  // The document may make the page reach its pager: the outbox notes so
  // just before it goes (the connection up), and nothing is posted when it could not.
  WctpCarrier carrier = CarrierOf(values);
  carrier.before_document = [&results] { return results.Reaching(0, 1, "document"); };
  const WctpResult result = ExchangeWctp(carrier, WctpDocument(PageOf(values)));
  const std::string answer = WctpAnswerText(result);
  const bool answered = WctpAnswered(result);
  // The carrier's words reach the log as a line server's do: no control byte, one line.
  SendLog(std::string(kLogInner) + (answered ? "Carrier response: " : "") + ServerWordsForLog(answer, SendLogText()));
  if (answered) {
    ShowProgress(shown, plain, &answer);
  } else {
    ReportError(ErrorOf(result.exchange.outcome), ServerDetail(UrlHost(values.url), UrlPort(values.url)));
  }
  PageVerdict verdict = WctpVerdict(result, WctpOperationName(values.operation));
  // The name that did not resolve, as the line routes name it.
  if (verdict.cause == Cause::kUnresolved) verdict.words = UrlHost(values.url);
  results.Add(values.recipient_id, part, std::move(verdict),
              WctpPageValues(values));

  if (PollEscape(kEscKey)) {
    ReportError(MErrAborted);
    return false;
  }
  if (answered) StatusPause(values.pause);
  return true;
}

}  // namespace velqo
