// A real mail server for tests: tests/support/smtp_sink.py under Debian's
// python3 with aiosmtpd, listening on a free loopback port and keeping every
// message it accepts in a folder of its own.
#pragma once

#include <string>
#include <vector>

#include "support/helper_process.h"
#include "support/temp_dir.h"

namespace velqo::testing {

struct StoredMail {
  std::string helo;                     // the name the client gave in HELO
  std::string mail_from;                // the envelope sender
  std::vector<std::string> recipients;  // the envelope recipients
  std::string data;                     // the message as stored, dots unstuffed
  // What the TLS servers note of the session (tls_mail_server.py): the MAIL
  // parameters, the login taken ("" for none), and whether it came inside TLS.
  std::string mail_parameters;
  std::string login;
  bool secured = false;
  // The part after the first empty line; empty when there is none.
  std::string Body() const;
};

// The messages that a mail server of the tests keeps numbered in `folder`.
std::vector<StoredMail> StoredMails(const std::string& folder);

class SmtpSink {
 public:
  // Starts the server and waits (at most ten seconds) for its port. A server
  // that does not come up fails the test; port() is then 0.
  SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  // Every message stored so far, in the order of arrival.
  std::vector<StoredMail> Messages() const;

 private:
  TempDir folder_;
  HelperProcess process_;
  int port_ = 0;
};

}  // namespace velqo::testing
