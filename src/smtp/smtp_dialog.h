// The dialog of the SMTP form: its items, and the values read back from them
// once it has closed.
#pragma once

#include <optional>
#include <string>

#include "text/code_page.h"

namespace velqo {

// Items of the dialog that the form reads.
enum SmtpItem : int {
  kSmtpPagerIds = 2,
  kSmtpServer = 4,
  kSmtpPort = 6,
  kSmtpHold = 8,
  kSmtpTimeout = 10,
  kSmtpCut = 12,
  kSmtpPreamble = 14,
  kSmtpSign = 16,
  kSmtpMode1 = 18,
  kSmtpMode2 = 19,
  kSmtpMode3 = 20,
  kSmtpMessage = 22,
  kSmtpDialUp = 24,
  kSmtpReverse = 25,
  kSmtpPing = 26,
  kSmtpTo1251 = 28,
  kSmtpToKoi8 = 29,
  kSmtpNoConversion = 30,
  kSmtpToIso = 31,
  kSmtpSendButton = 32,
  kSmtpCancelButton = 33,
  kSmtpGateway = 35,
  kSmtpSender = 37,
  kSmtpItemCount = 38,
};

inline constexpr const char kSmtpHelpTopic[] = "SMTP";
// The form's name among the kept choices.
inline constexpr const char kSmtpForm[] = "smtp";

class TypedDialog;
inline constexpr int kSmtpDefaultPort = 25;
// The port of TLS from the first byte (submissions, RFC 8314).
inline constexpr int kSmtpImplicitTlsPort = 465;
// A port not given: the default of the TLS choice.
inline constexpr int kSmtpPortNotGiven = -1;
inline constexpr int kSmtpDefaultTimeout = 1000;
// A TLS choice not given: the stored one.
inline constexpr int kSmtpTlsNotGiven = -1;

// What the user entered, texts exactly as typed.
struct SmtpFields {
  std::string pager_ids;
  std::string server;
  int port = kSmtpPortNotGiven;
  std::string hold_until;
  int timeout = kSmtpDefaultTimeout;
  std::string part_length;
  std::string preamble;
  std::string sign;
  std::string message;
  std::string gateway;
  std::string sender;
  int mode = 1;
  bool dial_up = false;
  bool reverse = false;
  bool ping = false;
  int wait_seconds = 0;  // the reply wait given in one line (--wait); the form has no row for it
  std::optional<TCodePage> code_page;  // none: the texts stay CP866
  // The mail server's TLS and login, as the configuration stores them unless
  // a send in one line gives its own: an SmtpTls, the login name and the
  // trusted certificates file (empty: the stored ones), and the stored
  // password, read only for a login.
  int tls = kSmtpTlsNotGiven;
  std::string login;
  std::string trusted_certificates;
  std::string password;
};

// Fills the dialog as the form opens (edits empty but the message, which
// holds the editor's text; check boxes on; first radio buttons chosen; a
// person's form with the choices of its last Send), or puts back what
// `typed` holds with the focus on `focus`, shows it, and reads what the user
// entered. False when it was closed other than by Send; closed by Send,
// `typed` holds the dialog.
bool AskSmtpFields(TypedDialog* typed, int focus, SmtpFields* fields);

// The item of the field that a check's error names; -1 for none.
int SmtpCheckItem(int error);

}  // namespace velqo
