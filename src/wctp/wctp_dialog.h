// The dialog of the WCTP form: its items, and the values read back from them
// once it has closed.
#pragma once

#include <string>

#include "wctp/wctp_conversation.h"
#include "wctp/wctp_document.h"

namespace velqo {

inline constexpr const char kWctpHelpTopic[] = "WCTP";

// Items of the dialog that the form reads.
class TypedDialog;

// The form's name among the kept choices.
inline constexpr const char kWctpForm[] = "wctp";

enum WctpItem : int {
  kWctpPagerIds = 2,
  kWctpUrl = 4,
  kWctpSender = 6,
  kWctpCode = 8,
  kWctpTrusted = 10,
  kWctpTimeout = 12,
  kWctpCut = 14,
  kWctpConnect = 16,
  kWctpAnswer = 18,
  kWctpMessage = 20,
  kWctpDialUp = 22,
  kWctpReverse = 23,
  kWctpPing = 24,
  kWctpDoctype = 25,
  kWctpSubmitRequest = 27,
  kWctpClientMessage = 28,
  kWctpVersion1r1 = 29,
  kWctpVersion1r2 = 30,
  kWctpVersion1r3 = 31,
  kWctpSendButton = 32,
  kWctpItemCount = 34,
};

inline constexpr int kWctpDialogWidth = 42;
inline constexpr int kWctpDialogHeight = 23;

// What the user entered, texts exactly as typed; numbers with their defaults.
struct WctpFields {
  std::string pager_ids;
  std::string url;
  std::string sender_id;
  std::string security_code;
  std::string trusted_certificates;
  int timeout = kWctpDefaultPause;  // milliseconds: the pause after each answer
  std::string part_length;
  int connect_seconds = kWctpDefaultConnectSeconds;  // the HTTP connect time-out
  int answer_seconds = kWctpDefaultAnswerSeconds;    // the HTTP answer time-out
  std::string message;
  bool dial_up = false;
  bool reverse = false;
  bool ping = false;
  bool doctype = false;
  bool transient = false;  // a transient client's SubmitClientMessage, not a SubmitRequest
  // A WctpVersion, kept as its number so that an option can choose it.
  int version = static_cast<int>(WctpVersion::k1r3);
  // The security code may go over plain http:// for this send (--plain-http,
  // or Send in the form's box that asks).
  bool plain_http = false;
  // The form: a box asks before a security code goes over plain http://.
  bool asks = false;
};

// Fills the dialog as the form opens (edits empty but the message, which
// holds the editor's text, and the security code, which holds
// `stored_code`; check boxes off; SubmitRequest and DTD 1.3 chosen; a
// person's form with the choices of its last Send), or puts back what
// `typed` holds with the focus on `focus` and the stored code again, shows
// it, and reads what the user entered. False when it was closed other than
// by Send; closed by Send, `typed` holds the dialog. The security code is
// wiped from the shared items on every way out.
bool AskWctpFields(const std::string& stored_code, TypedDialog* typed, int focus, WctpFields* fields);

// The item of the field that a check's error names; -1 for none.
int WctpCheckItem(int error);

}  // namespace velqo
