// Mail servers for tests that speak TLS (tests/support/tls_mail_server.py,
// aiosmtpd under Debian's python3): STARTTLS and TLS from the first byte with
// a certificate of an authority made for the run, the certificates that must
// not check out, the faulty answers to STARTTLS, and AUTH in clear, each on a
// loopback port of its own. Every message accepted is kept.
#pragma once

#include <string>
#include <vector>

#include "support/helper_process.h"
#include "support/smtp_sink.h"
#include "support/temp_dir.h"

namespace velqo::testing {

class TlsMailServer {
 public:
  // The one login the servers take.
  static constexpr const char* kLogin = "pager-desk";
  static constexpr const char* kPassword = "s3cret pass";

  TlsMailServer();
  TlsMailServer(const TlsMailServer&) = delete;
  TlsMailServer& operator=(const TlsMailServer&) = delete;

  // The port of one of the servers by its name in the script ("starttls",
  // "implicit", "other_ca", "expired", "wrong_name", "refuse_starttls",
  // "drop_after_220", "not_tls_after_220", "inject_after_220",
  // "clear_auth", "plain"); 0 when there is none.
  int Port(const std::string& name) const;
  // The file that trusts the test authority, and one that trusts only the other.
  std::string TrustedFile() const { return folder_.File("ca.pem"); }
  std::string OtherAuthorityFile() const { return folder_.File("other.pem"); }
  // The file of recipients refused at RCPT ("1001@gate.example 451 Try
  // again later" a line); none while it does not exist.
  std::string RefusalsFile() const { return folder_.File("refusals"); }
  // Every message accepted so far by any of them, in order of arrival.
  std::vector<StoredMail> Messages() const { return StoredMails(folder_.File("mail")); }

 private:
  TempDir folder_;
  HelperProcess process_;
  std::string ports_;  // the server's first line
};

}  // namespace velqo::testing
