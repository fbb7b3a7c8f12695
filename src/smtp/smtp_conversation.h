// One mail for one pager, handed to a mail server for an e-mail-to-pager
// gateway.
#pragma once

#include <string>
#include <vector>

#include "results/send_results.h"

namespace velqo {

struct SmtpMessage {
  std::string pager_id;
  std::string host;  // the mail server
  int port = 25;
  int timeout = 1000;      // ms: the pause after each reply, and the reply wait unless wait_seconds is given
  int wait_seconds = 0;    // the reply wait given in one line (SendTiming); 0: none
  std::string text;        // the message or one numbered part, in the chosen code page
  std::string preamble;    // shown before the text
  std::string sign;        // shown after the text
  std::string hold_until;  // sent in mode 3 only; empty for none
  int mode = 1;            // SmtpMode
  std::string gateway;     // mode 1: the gateway's address; modes 2 and 3: its domain
  std::string sender;      // the sender's mail address
  // The MIME name of the code page the texts went out in; empty in a page
  // kept before it was kept, which reads as the form's first choice.
  std::string charset;
  // The mail's Date and Message-ID: made at its first send, kept for the
  // sends again, so that a mail sent twice is known for one.
  std::string date;
  std::string message_id;
  // How the mail server is reached: an SmtpTls, the login name (empty: no
  // AUTH), its password, and a file of trusted certificates (empty: the
  // system's).
  int tls = 0;
  std::string login;
  std::string password;
  std::string trusted_certificates;
};

// The command word under which the answer to the end of the data is traced.
inline constexpr const char kSmtpDataEnd[] = "end of data";

// The mail with its Date, Message-ID and charset, made now when it has none
// (a mail kept by the outbox has them already).
SmtpMessage DatedMail(SmtpMessage mail);

// Greeting, EHLO (HELO after a refusal for good), MAIL FROM, RCPT TO, DATA and
// the data in one burst, each only while the step before allows it; then QUIT
// while the connection stands. Reports its own failures; then the result of
// the page, the page `part` of its send ("2/3" or ""), goes into `results`
// with what sends it again.
void SmtpConversation(const SmtpMessage& message, const std::string& part, SendResults& results);

// Mails of one mail server and waits, kept by the outbox, in one
// conversation: one mail after another (MAIL for each), the next beginning
// with RSET after one whose recipient or data was refused. A refused MAIL, or
// a conversation that fails, ends it: the mails it never began get no
// result and stay as they were. `parts` names the page each mail is of its send.
void SmtpBatch(const std::vector<SmtpMessage>& mails, const std::vector<std::string>& parts, SendResults& results);

}  // namespace velqo
