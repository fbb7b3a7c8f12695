// One WCTP operation of a send: one page (a pager id with the message or one
// of its parts) posted to the carrier, with its status boxes, its lines in
// the log and its result.
#pragma once

#include <string>

#include "results/send_results.h"
#include "wctp/wctp_document.h"

namespace velqo {

inline constexpr int kWctpDefaultPause = 1000;
inline constexpr int kWctpDefaultConnectSeconds = 10;
inline constexpr int kWctpDefaultAnswerSeconds = 30;

// What one operation sends, and how. Texts in CP866, as typed.
struct WctpValues {
  std::string url;
  std::string trusted_certificates;  // a file of certificates (PEM); empty: the system's
  int connect_timeout_ms = kWctpDefaultConnectSeconds * 1000;
  int answer_timeout_ms = kWctpDefaultAnswerSeconds * 1000;
  WctpOperation operation = WctpOperation::kSubmitRequest;
  WctpVersion version = WctpVersion::k1r3;
  bool doctype = false;
  std::string sender_id;
  std::string security_code;  // goes into the document only; empty: none
  std::string recipient_id;
  std::string text;        // the message or one numbered part
  std::string message_id;  // empty: none
  int pause = kWctpDefaultPause;  // milliseconds after the box of the answer
  bool plain_http = false;  // the security code was allowed over plain http:// for this send
};

// "SubmitRequest" or "SubmitClientMessage": the step that the results name.
const char* WctpOperationName(WctpOperation operation);

// Shows and logs the operation, posts it (the time of sending in its
// document), shows and logs the answer or reports why none came, puts the
// page's result into `results`, and checks for Esc, pausing after an answer.
// `part` names the page in its send ("2/3" or ""). False when Esc was
// pressed: the send stops after this page.
bool WctpConversation(const WctpValues& values, const std::string& part, SendResults& results);

}  // namespace velqo
