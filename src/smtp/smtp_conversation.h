// One mail for one pager, handed to a mail server for an e-mail-to-pager
// gateway.
#pragma once

#include <string>

namespace velqo {

struct SmtpMessage {
  std::string pager_id;
  std::string host;  // the mail server
  int port = 25;
  int timeout = 1000;      // ms: the longest wait for a reply, and the pause after each
  std::string text;        // the message or one numbered part, in the chosen code page
  std::string preamble;    // shown before the text
  std::string sign;        // shown after the text
  std::string hold_until;  // sent in mode 3 only; empty for none
  int mode = 1;            // SmtpMode
  std::string gateway;     // mode 1: the gateway's address; modes 2 and 3: its domain
  std::string sender;      // the sender's mail address
};

// Greeting, HELO, MAIL FROM, RCPT TO, DATA and the data in one burst; then the
// connection is closed. Reports its own failures; returns when it has ended.
void SmtpConversation(const SmtpMessage& message);

}  // namespace velqo
