// TLS and the login of a mail, against real mail servers on loopback that
// speak TLS with certificates made for the run (tests/support/tls_mail_server.py):
// what each TLS choice does with each server, the certificates that do not
// check out, the faulty answers to STARTTLS, and AUTH.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "settings/settings.h"
#include "smtp/smtp_conversation.h"
#include "support/plugin_fixture.h"
#include "support/tls_mail_server.h"
#include "text/base64.h"

namespace velqo::testing {
namespace {

using Lines = std::vector<std::string>;

// The 555 is the pager_id that Mail() puts into each message, so the two have to change together.
const std::string kResult = std::string(kLogClosing) + "Result for 555: ";

// One TlsMailServer serves the whole suite while each test gets a fixture of its own. Mails stored
// by earlier tests are therefore still there in later ones, and Send() has to work out which ones
// are new.
class SmtpTlsTest : public PluginTest {
 protected:
  // The suite owns the servers through a raw pointer: made before the first test, deleted after
  // the last. Mail() and Send() need it to be set.
  static void SetUpTestSuite() { servers_ = new TlsMailServer; }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }
  SmtpTlsTest() { host->OpenFromMenu(); }

  // Picks what Mail() writes into trusted_certificates. kSystem leaves the field as SmtpMessage
  // sets it; kMissingFile names a path that no test here creates.
  enum class Trust { kTestAuthority, kOtherAuthority, kSystem, kMissingFile };
  // kWrongPassword keeps the right user name, so the password is all that the server can object
  // to.
  enum class Login { kNone, kRight, kWrongPassword };

  // The host is localhost for each server and only the port tells them apart, so a certificate
  // made out to some other name ends in the "hostname mismatch" of the wrong_name cases.
  SmtpMessage Mail(const std::string& server, SmtpTls tls, Trust trust = Trust::kTestAuthority,
                   Login login = Login::kNone) const {
    SmtpMessage message;
    message.pager_id = "555";
    message.host = "localhost";
    message.port = servers_->Port(server);
    message.timeout = 5000;  // only waits for replies; the pauses are the fake timer's
    message.text = "hello";
    message.mode = 2;
    message.gateway = "gate.example";
    message.sender = "me@example.org";
    message.tls = static_cast<int>(tls);
    switch (trust) {
      case Trust::kTestAuthority: message.trusted_certificates = servers_->TrustedFile(); break;
      case Trust::kOtherAuthority: message.trusted_certificates = servers_->OtherAuthorityFile(); break;
      case Trust::kSystem: break;
      case Trust::kMissingFile: message.trusted_certificates = dir.File("missing.pem"); break;
    }
    if (login != Login::kNone) {
      message.login = TlsMailServer::kLogin;
      message.password = login == Login::kRight ? TlsMailServer::kPassword : "not the password";
    }
    return message;
  }

  // Sends the mail and gives what the log says became of it; `delivered`
  // the mail that came of it, if one did.
  std::string Send(const SmtpMessage& message, std::vector<StoredMail>* delivered = nullptr) {
    // Calls and log are emptied before the conversation, because the tests send several mails in a
    // loop and then read Warnings() and LogTexts() as the record of the latest one alone.
    host->ClearCalls();
    std::remove(host->LogPath().c_str());
    // The stored mails only grow over the suite, so the count from before marks where the new ones
    // begin: with 3 stored before and 4 after, `delivered` gets just the one at index 3.
    const std::size_t before = servers_->Messages().size();
    // These results are dropped on return; the tests judge by the log's wording instead.
    SendResults results{"smtp", false};
    SmtpConversation(message, "", results);
    const std::vector<StoredMail> all = servers_->Messages();
    if (delivered != nullptr) delivered->assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const Lines log = host->LogTexts();
    // With a single pager id the result is the last line written. An empty log gives "", which
    // fails the caller's comparison, where back() on an empty vector would be undefined.
    return log.empty() ? "" : log.back();
  }

  // The texts of the warning boxes, and whether any had a button.
  Lines Warnings(bool* with_button = nullptr) const {
    Lines texts;
    for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
      // The flags must equal FMSG_WARNING exactly, so a box with a further flag is left out. Error
      // boxes such as MErrServerCertificate come through here too.
      if (box->flags != FMSG_WARNING) continue;
      // Text 0 is the box's title and text 1 its message; at() throws if a warning box has a title
      // alone.
      texts.push_back(box->texts.at(1));
      // The flag is only ever raised, so the caller has to start it at false.
      if (with_button != nullptr && box->buttons > 0) *with_button = true;
    }
    return texts;
  }

  // No log line or box text holds the password, whole or in base64.
  void ExpectNoPassword() const {
    // This is what AUTH PLAIN sends: an empty identity, NUL, user, NUL, password, all in base64.
    // The first NUL is built as a one-character string because a "\0" literal would be read as an
    // empty C string and the token would no longer match.
    const std::string token = Base64(std::string(1, '\0') + TlsMailServer::kLogin + '\0' + TlsMailServer::kPassword);
    const std::string log = host->ReadLog();
    // The third form, the password alone in base64, is what AUTH LOGIN sends in its last step.
    for (const std::string& secret : {std::string(TlsMailServer::kPassword), token, Base64(TlsMailServer::kPassword)}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << secret;
      for (const HostCall* box : host->CallsOf(HostCall::kMessage)) {
        for (const std::string& text : box->texts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
      }
    }
  }

  static TlsMailServer* servers_;
};

TlsMailServer* SmtpTlsTest::servers_ = nullptr;

// Runs each TLS choice without a login, so that only the TLS rules decide whether the mail goes
// and whether it goes encrypted.
TEST_F(SmtpTlsTest, EachTlsChoiceWithEachServer) {
  struct Case {
    const char* server;
    SmtpTls tls;
    Trust trust;
    std::string result;  // the start of the result's words
    bool secured;        // delivered inside TLS; "" results are not delivered
  };
  // With kOffered the mail goes in clear when STARTTLS is not listed or is refused, but once the
  // server has answered 220 there is no way back: drop_after_220 is not sent. With kRequired a
  // missing STARTTLS gives "not sent", while the 454 reply counts as the server's own refusal for
  // now.
  const Case cases[] = {
      {"starttls", SmtpTls::kOffered, Trust::kTestAuthority, "accepted", true},
      {"plain", SmtpTls::kOffered, Trust::kTestAuthority, "accepted", false},
      {"refuse_starttls", SmtpTls::kOffered, Trust::kTestAuthority, "accepted", false},
      {"starttls", SmtpTls::kNever, Trust::kTestAuthority, "accepted", false},
      {"starttls", SmtpTls::kRequired, Trust::kTestAuthority, "accepted", true},
      {"implicit", SmtpTls::kImplicit, Trust::kTestAuthority, "accepted", true},
      {"plain", SmtpTls::kRequired, Trust::kTestAuthority, "not sent (no TLS: no STARTTLS offered)", false},
      {"refuse_starttls", SmtpTls::kRequired, Trust::kTestAuthority,
       "refused for now (STARTTLS: 454 4.7.0 TLS not available due to temporary reason)", false},
      // Closed after 220: seen before the handshake or within it, as the scheduler has it; not sent either way.
      {"drop_after_220", SmtpTls::kOffered, Trust::kTestAuthority, "not sent (", false},
      {"not_tls_after_220", SmtpTls::kRequired, Trust::kTestAuthority, "not sent (no TLS: ", false},
      {"tls11_only", SmtpTls::kImplicit, Trust::kTestAuthority, "not sent (no TLS: ", false},
      {"starttls", SmtpTls::kRequired, Trust::kMissingFile, "not sent (URL or certificates file unusable)", false},
      {"implicit", SmtpTls::kImplicit, Trust::kMissingFile, "not sent (URL or certificates file unusable)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + SmtpTlsWord(c.tls));
    std::vector<StoredMail> delivered;
    const std::string result = Send(Mail(c.server, c.tls, c.trust), &delivered);
    // rfind with position 0 can match only at the start, so this is a prefix test. Some cases give
    // just the beginning, such as "not sent (no TLS: ", because the words after it vary.
    EXPECT_EQ(result.rfind(kResult + c.result, 0), 0u) << result;
    if (c.result != "accepted") {
      EXPECT_TRUE(delivered.empty());
      continue;
    }
    // An ASSERT ends the whole test and not just this case; it has to, as delivered[0] is read
    // next.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].secured, c.secured);
    EXPECT_EQ(delivered[0].login, "");
    EXPECT_EQ(delivered[0].mail_parameters, "BODY=8BITMIME");
    // Falling back to clear text under kOffered is silent as long as no login is involved.
    EXPECT_TRUE(Warnings().empty());
  }
}

// The same faulty certificates are tried twice: where TLS is a must they stop the mail before
// anything is sent, and where it is merely offered they cost a warning.
TEST_F(SmtpTlsTest, ACertificateThatDoesNotCheckOutEndsARequiredTlsAndWarnsWhereItIsOffered) {
  struct Case {
    const char* server;
    SmtpTls tls;
    Trust trust;
    const char* why;  // the library's words
  };
  // The kSystem case fails because the system's store does not know an authority made for this
  // run. In the starttls and implicit cases the server is a good one and the trusted file is what
  // does not fit.
  const Case cases[] = {
      {"other_ca", SmtpTls::kRequired, Trust::kTestAuthority, "unable to get local issuer certificate"},
      {"starttls", SmtpTls::kRequired, Trust::kOtherAuthority, "unable to get local issuer certificate"},
      {"starttls", SmtpTls::kRequired, Trust::kSystem, "unable to get local issuer certificate"},
      {"expired", SmtpTls::kRequired, Trust::kTestAuthority, "certificate has expired"},
      {"wrong_name", SmtpTls::kRequired, Trust::kTestAuthority, "hostname mismatch"},
      {"implicit", SmtpTls::kImplicit, Trust::kOtherAuthority, "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + SmtpTlsWord(c.tls));
    std::vector<StoredMail> delivered;
    // Unlike the test above, the whole line is compared, so a library that words these errors
    // differently fails here.
    EXPECT_EQ(Send(Mail(c.server, c.tls, c.trust), &delivered),
              kResult + "not sent (certificate not trusted: " + c.why + ")");
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(Warnings(), Lines{host->Msg(MErrServerCertificate)});
    // Nothing more went: not even QUIT, so no closing lines but the result.
    const Lines log = host->LogTexts();
    // Guards the indexes below: with fewer than three lines, log.size() - 3 would wrap round to a
    // huge number.
    ASSERT_GE(log.size(), 3u);
    // Position 5 is right behind the five-byte tree prefix. "TLSv1." fits both TLS 1.2 and 1.3, so
    // the version agreed on does not matter.
    EXPECT_EQ(log[log.size() - 3].find("TLS: TLSv1."), 5u) << log[log.size() - 3];
    EXPECT_NE(log[log.size() - 3].find(std::string("certificate not trusted: ") + c.why), std::string::npos);
    EXPECT_EQ(log[log.size() - 2], host->Msg(MErrorTitle) + ": " + host->Msg(MErrServerCertificate));
  }
  // Offered, the mail goes on inside the session all the same, with a
  // warning that stops nothing.
  for (const char* server : {"other_ca", "expired", "wrong_name"}) {
    SCOPED_TRACE(server);
    std::vector<StoredMail> delivered;
    EXPECT_EQ(Send(Mail(server, SmtpTls::kOffered), &delivered), kResult + "accepted");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].secured);
    bool with_button = false;
    EXPECT_EQ(Warnings(&with_button), Lines{host->Msg(MWarnServerCertificate)});
    EXPECT_FALSE(with_button);
    const Lines log = host->LogTexts();
    // Only the start of the line is fixed, and it may stand anywhere in the log; the reason
    // follows the last colon.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& line) {
                             return line.rfind(host->Msg(MWarningTitle) + ": " + host->Msg(MWarnServerCertificate) +
                                                   ": ",
                                               0) == 0;
                           }),
              log.end());
  }
}

// A login needs both encryption and a certificate that checks out. Where either is lacking the
// mail is not sent at all, even where the same server and TLS choice would take it without a
// login.
TEST_F(SmtpTlsTest, TheLoginGoesInsideATrustedSessionOnly) {
  struct Case {
    const char* server;
    SmtpTls tls;
    Trust trust;
    Login login;
    std::string result;
    int box;  // the error box, or 0
  };
  // Compare other_ca under kOffered: the test above delivers that mail with a warning, but here
  // the login makes the untrusted certificate final. starttls under kOffered shows that the choice
  // itself is no bar once the session is trusted.
  const Case cases[] = {
      {"starttls", SmtpTls::kOffered, Trust::kTestAuthority, Login::kRight, "accepted", 0},
      {"login_only", SmtpTls::kRequired, Trust::kTestAuthority, Login::kRight, "accepted", 0},
      {"implicit", SmtpTls::kImplicit, Trust::kTestAuthority, Login::kRight, "accepted", 0},
      {"starttls", SmtpTls::kRequired, Trust::kTestAuthority, Login::kWrongPassword,
       "refused for good (AUTH: 535 5.7.8 Authentication credentials invalid)", MErrLoginRefused},
      {"login_only", SmtpTls::kRequired, Trust::kTestAuthority, Login::kWrongPassword,
       "refused for good (AUTH: 535 5.7.8 Authentication credentials invalid)", MErrLoginRefused},
      {"clear_auth", SmtpTls::kOffered, Trust::kTestAuthority, Login::kRight,
       "not sent (login not sent: it would go in clear)", MErrLoginInClear},
      {"refuse_starttls", SmtpTls::kOffered, Trust::kTestAuthority, Login::kRight,
       "not sent (login not sent: it would go in clear)", MErrLoginInClear},
      {"starttls", SmtpTls::kNever, Trust::kTestAuthority, Login::kRight,
       "not sent (login not sent: it would go in clear)", MErrLoginInClear},
      {"other_ca", SmtpTls::kOffered, Trust::kTestAuthority, Login::kRight,
       "not sent (login not sent: certificate not trusted: unable to get local issuer certificate)",
       MErrLoginUntrusted},
      {"no_mechanism", SmtpTls::kRequired, Trust::kTestAuthority, Login::kRight,
       "not sent (login not sent: no AUTH PLAIN or LOGIN offered)", MErrLoginNoMechanism},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " " + SmtpTlsWord(c.tls));
    std::vector<StoredMail> delivered;
    EXPECT_EQ(Send(Mail(c.server, c.tls, c.trust, c.login), &delivered), kResult + c.result);
    // Has to run for each case, since the next Send() empties the log and the boxes.
    ExpectNoPassword();
    const Lines log = host->LogTexts();
    // Only a step's own line has "AUTH " at position 5. The result line of no_mechanism also
    // contains it, in "no AUTH PLAIN or LOGIN offered", but further along, so it does not count as
    // a login.
    const bool logged_in = std::find_if(log.begin(), log.end(), [](const std::string& line) {
                             return line.find("AUTH ") == 5;
                           }) != log.end();
    if (c.result == "accepted") {
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0].login, TlsMailServer::kLogin);
      EXPECT_TRUE(delivered[0].secured);
      EXPECT_TRUE(logged_in);
      continue;
    }
    EXPECT_TRUE(delivered.empty());
    // Only the last box is compared, so a warning shown before the error does not matter.
    EXPECT_EQ(Warnings().back(), host->Msg(c.box));
    // A login withheld never went; a refused one did.
    EXPECT_EQ(logged_in, c.box == MErrLoginRefused);
  }
}

// Covers both mechanisms, since they log differently: PLAIN sends user and password in one step,
// LOGIN in separate ones.
TEST_F(SmtpTlsTest, AuthsLogLinesNameTheMechanismAndTheUserOnly) {
  Send(Mail("starttls", SmtpTls::kRequired, Trust::kTestAuthority, Login::kRight));
  Lines auth;
  for (const std::string& line : host->LogTexts()) {
    // Cuts out the step between the prefix and the reply. In the PLAIN line the step is 21
    // characters long, so ". Server response" is found at 26 and 26 - 5 gives the length.
    if (line.find("AUTH ") == 5) auth.push_back(line.substr(5, line.find(". Server response") - 5));
  }
  EXPECT_EQ(auth, Lines{"AUTH PLAIN pager-desk"});
  Send(Mail("login_only", SmtpTls::kRequired, Trust::kTestAuthority, Login::kRight));
  auth.clear();
  for (const std::string& line : host->LogTexts()) {
    if (line.find("AUTH ") == 5) auth.push_back(line.substr(5, line.find(". Server response") - 5));
  }
  // The password step is logged under a label in place of its value. The extra parentheses keep
  // the macro from taking the commas within the braces as separators of its arguments.
  EXPECT_EQ(auth, (Lines{"AUTH LOGIN", "AUTH LOGIN pager-desk", "AUTH LOGIN pager-desk (password)"}));
  ExpectNoPassword();
}

}  // namespace
}  // namespace velqo::testing
