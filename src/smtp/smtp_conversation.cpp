#include "smtp/smtp_conversation.h"

#include <optional>

#include "conversation/conversation.h"
#include "host_interface/msg_ids.h"
#include "line_protocol/reply_reader.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "smtp/smtp_mail.h"
#include "smtp/smtp_offers.h"
#include "smtp/smtp_page.h"
#include "status/status.h"
#include "text/base64.h"

namespace velqo {
namespace {

// The status line and the log line of the greeting differ on purpose; both
// are kept exactly as users know them.
constexpr const char kGreetingShown[] = "Connecting to SNTP server";
constexpr const char kGreetingLog[] = "Connecting to SMTP Server. Server response: ";
constexpr const char kClosingLog[] = "Disconnecting from SMTP server";

// The mail is taken when every step is answered positively and the data is
// taken at its end. The hello is the last EHLO's (the one after STARTTLS when
// TLS came), or HELO's when EHLO was refused for good and HELO followed; a
// login must be taken, and so must STARTTLS where TLS is required.
DeliveryRule MailRule(const char* hello, int hello_nth, bool starttls, bool login) {
  DeliveryRule rule;
  rule.checks = {{"greeting", 1, Expect::kNotRefused}};
  if (starttls) rule.checks.push_back({"STARTTLS"});
  rule.checks.push_back({hello, hello_nth});
  if (login) rule.checks.push_back({"AUTH"});
  for (Check check : {Check{"MAIL"}, Check{"RCPT"}, Check{"DATA", 1, Expect::kGoAhead}, Check{kSmtpDataEnd}}) {
    rule.checks.push_back(check);
  }
  return rule;
}

int ClassOf(const StepResult& step) { return ReplyReader::FinalCode(step.reply) / 100; }

// What the server said it can do, and how far the conversation got, for the
// steps that later depend on it and for the verdict.
struct Session {
  const char* hello = "EHLO";
  int hello_nth = 1;        // the how-manieth step of the hello that decides
  SmtpOffers offers;        // what the last EHLO offered; nothing after HELO
  bool starttls_decides = false;  // STARTTLS was sent where TLS is required
  bool secured = false;     // inside TLS
  bool trusted = false;     // ... with a certificate that checks out
  std::string untrusted;    // why it does not
  bool login = false;       // AUTH was sent
  // A stop of the conversation's own, before anything of the mail went.
  std::optional<PageVerdict> stop;
};

int Count(const ConversationTrace& trace, const std::string& command) {
  int count = 0;
  for (const TracedStep& step : trace.steps()) count += step.command == command ? 1 : 0;
  return count;
}

// EHLO first; HELO only after a refusal for good (a server that knows no
// EHLO). True when the mail may go on.
bool Hello(const std::string& name, ConversationTrace* trace, Session* session) {
  session->hello = "EHLO";
  session->offers = {};
  const StepResult ehlo = ConversationStep("EHLO " + name);
  const bool went_on = trace->Add("EHLO", ehlo);
  if (went_on && ClassOf(ehlo) == 5) {
    session->hello = "HELO";
    session->hello_nth = Count(*trace, "HELO") + 1;
    const StepResult helo = ConversationStep("HELO " + name);
    return trace->Add("HELO", helo) && ClassOf(helo) != 4 && ClassOf(helo) != 5;
  }
  session->hello_nth = Count(*trace, "EHLO");
  if (went_on) session->offers = ReadSmtpOffers(ehlo.reply);
  return went_on && ClassOf(ehlo) != 4;
}

// The conversation ends with QUIT, then the error box.
void EndWithError(int msg, const std::string& detail = {}) {
  EndConversation();
  ReportError(msg, detail);
}

// Nothing of the mail goes: the conversation's own reason, as the verdict.
bool Stopped(Session* session, Cause cause, const std::string& command, const std::string& words) {
  session->stop = PageVerdict{Outcome::kNotSent, cause, command, words};
  return false;
}

// "TLSv1.3 TLS_AES_256_GCM_SHA384, certificate checked" for the log.
std::string TlsLogLine(const platform::TlsResult& tls) {
  return std::string(kLogInner) + "TLS: " + OneLine(tls.session) +
         (tls.outcome == platform::TlsOutcome::kTrusted ? ", certificate checked"
                                                        : ", certificate not trusted: " + OneLine(tls.detail));
}

// What an untrusted certificate comes to: with TLS required (or from the
// first byte) nothing more goes, not even QUIT; where STARTTLS was only
// offered the mail goes on inside the session, with a warning, but no login.
bool TrustTls(const SmtpMessage& message, const platform::TlsResult& tls, Session* session) {
  SendLog(TlsLogLine(tls));
  session->secured = true;
  session->trusted = tls.outcome == platform::TlsOutcome::kTrusted;
  if (session->trusted) return true;
  session->untrusted = OneLine(tls.detail);
  if (message.tls != static_cast<int>(SmtpTls::kOffered)) {
    AbandonConversation(MErrServerCertificate, session->untrusted);
    return Stopped(session, Cause::kServerUntrusted, "TLS", session->untrusted);
  }
  ReportWarning(MWarnServerCertificate, session->untrusted);
  return true;
}

// STARTTLS where the mode asks for it and the server offers it, then EHLO
// again inside the session. True when the mail may go on (in clear where TLS
// is only offered and the server does not take it).
bool Starttls(const SmtpMessage& message, const std::string& hello_name, ConversationTrace* trace,
              Session* session) {
  const bool required = message.tls == static_cast<int>(SmtpTls::kRequired);
  if (!required && message.tls != static_cast<int>(SmtpTls::kOffered)) return true;
  if (!session->offers.starttls) {
    if (!required) return true;
    EndWithError(MErrTlsFailed, "the server offers no STARTTLS");
    return Stopped(session, Cause::kTlsFailed, "EHLO", "no STARTTLS offered");
  }
  session->starttls_decides = required;
  const StepResult start = ConversationStep("STARTTLS");
  if (!trace->Add("STARTTLS", start)) return false;
  // Refused: where it is required the refusal decides; otherwise on in clear.
  if (ReplyReader::FinalCode(start.reply) != 220) return !required;
  platform::TlsResult tls;
  const StepResult secured = ConversationTls(message.trusted_certificates, &tls);
  if (secured.end == StepEnd::kTlsFailed) {
    const bool unusable = tls.outcome == platform::TlsOutcome::kUnusable;
    return Stopped(session, unusable ? Cause::kUnusableAddress : Cause::kTlsFailed, "STARTTLS", OneLine(tls.detail));
  }
  if (!trace->Add("TLS", secured)) return false;
  return TrustTls(message, tls, session) && Hello(hello_name, trace, session);
}

// One step of AUTH: its command goes out, the log and the box show `shown`
// (never the password). The last step, or one answered other than 334,
// is traced as AUTH, the one whose reply decides.
bool AuthStep(const std::string& command, const std::string& shown, bool last, ConversationTrace* trace) {
  const StepResult step = ConversationStep(command, shown, kLogInner);
  const bool more = !last && ReplyReader::FinalCode(step.reply) == 334;
  if (!trace->Add(more ? "AUTH LOGIN" : "AUTH", step)) return false;
  return more || (last && ClassOf(step) == 2);
}

// AUTH with the stored password, inside a trusted TLS session only: PLAIN
// when the server offers it, else LOGIN. True when the mail may go on.
bool Login(const SmtpMessage& message, ConversationTrace* trace, Session* session) {
  // None stored: no AUTH.
  if (message.login.empty() || message.password.empty()) return true;
  const std::string login = OneLine(message.login);
  if (!session->secured) {
    EndWithError(MErrLoginInClear);
    return Stopped(session, Cause::kLoginWithheld, "AUTH", "it would go in clear");
  }
  if (!session->trusted) {
    EndWithError(MErrLoginUntrusted, session->untrusted);
    return Stopped(session, Cause::kLoginWithheld, "AUTH", "certificate not trusted: " + session->untrusted);
  }
  if (!session->offers.auth_plain && !session->offers.auth_login) {
    EndWithError(MErrLoginNoMechanism);
    return Stopped(session, Cause::kLoginWithheld, "AUTH", "no AUTH PLAIN or LOGIN offered");
  }
  session->login = true;
  bool taken = false;
  if (session->offers.auth_plain) {
    const std::string token = Base64(std::string(1, '\0') + login + '\0' + message.password);
    taken = AuthStep("AUTH PLAIN " + token, "AUTH PLAIN " + login, true, trace);
  } else {
    taken = AuthStep("AUTH LOGIN", "AUTH LOGIN", false, trace) &&
            AuthStep(Base64(login), "AUTH LOGIN " + login, false, trace) &&
            AuthStep(Base64(message.password), "AUTH LOGIN " + login + " (password)", true, trace);
  }
  const TracedStep& last = trace->steps().back();
  if (!taken && last.command == "AUTH" && ReplyReader::FinalCode(last.result.reply) == 535) {
    ReportError(MErrLoginRefused);
  }
  return taken;
}

// The opening of the conversation: the greeting (inside TLS from the first
// byte where it is asked for), the hello, STARTTLS and the hello again where
// TLS is used, then the login. A refused greeting or hello, TLS that cannot
// be had as the mode asks, or a login that cannot go or is refused ends it.
// True when the mails may go.
bool Open(const SmtpMessage& message, ConversationTrace* trace, Session* session) {
  const bool implicit = message.tls == static_cast<int>(SmtpTls::kImplicit);
  platform::TlsResult tls;
  Opening opening;
  opening.host = message.host;
  opening.port = message.port;
  opening.timing = SendTiming(message.timeout, message.wait_seconds);
  opening.greeting_shown = kGreetingShown;
  opening.greeting_log = std::string(kLogOpening) + kGreetingLog;
  opening.closing_command = "QUIT";
  opening.closing_log = std::string(kLogClosing) + kClosingLog;
  opening.tls_from_start = implicit;
  opening.trusted_certificates = message.trusted_certificates;
  opening.tls_result = &tls;
  const StepResult greeting = OpenConversation(opening);
  if (greeting.end == StepEnd::kTlsFailed) {
    const bool unusable = tls.outcome == platform::TlsOutcome::kUnusable;
    return Stopped(session, unusable ? Cause::kUnusableAddress : Cause::kTlsFailed, "TLS", OneLine(tls.detail));
  }
  if (!trace->Add("greeting", greeting) || ClassOf(greeting) == 4 || ClassOf(greeting) == 5) return false;
  if (implicit && !TrustTls(message, tls, session)) return false;
  const std::string hello_name =
      HeloName(OneLine(platform::Current().network->LocalHostName()), ConversationLocalAddress());
  return Hello(hello_name, trace, session) && Starttls(message, hello_name, trace, session) &&
         Login(message, trace, session);
}

// How one mail of the conversation ended.
enum class MailEnd {
  kTaken,    // the server took it: the next mail follows
  kRefused,  // its recipient or its data was refused: RSET, then the next mail
  kStop,     // its sender was refused, or the conversation failed: it ends here
};

// One mail: each step only while the one before allows it. A refused MAIL
// ends the conversation; DATA only after an accepted RCPT, the text only
// after a 354, so no text of the message ever reaches the server as a
// command. Before the data, whose end may make the mail reach its pager, the
// outbox notes so (the mail is `index` pages on from the next result to
// come); the data does not go when it could not.
MailEnd Mail(const SmtpMessage& message, const Session& session, std::size_t index, ConversationTrace* trace,
             SendResults& results, bool* unmarked) {
  // A CR or LF in any value would end its line early and let the rest pass
  // for a command of its own.
  const std::string pager_id = OneLine(message.pager_id);
  const std::string recipient = SmtpRecipient(message.mode, pager_id, OneLine(message.gateway));
  const std::string text_line =
      SmtpTextLine(OneLine(message.preamble), OneLine(message.text), OneLine(message.sign));
  // 8BITMIME offered: the body's 8-bit text is said to be such.
  const std::string body = session.offers.eight_bit_mime ? " BODY=8BITMIME" : "";
  const StepResult mail = ConversationStep("MAIL FROM:<" + OneLine(message.sender) + ">" + body);
  if (!trace->Add("MAIL", mail) || ClassOf(mail) == 4 || ClassOf(mail) == 5) return MailEnd::kStop;
  const StepResult rcpt = ConversationStep("RCPT TO:<" + recipient + ">");
  if (!trace->Add("RCPT", rcpt)) return MailEnd::kStop;
  if (ClassOf(rcpt) != 2) return MailEnd::kRefused;
  const StepResult data = ConversationStep("DATA");
  if (!trace->Add("DATA", data)) return MailEnd::kStop;
  if (ReplyReader::FinalCode(data.reply) != 354) return MailEnd::kRefused;
  *unmarked = !results.Reaching(index, 1, kSmtpDataEnd);
  if (*unmarked) return MailEnd::kStop;
  // The log names the Text alone, as typed: not the preamble and sign around
  // it in the mail, nor the doubled dot of the data.
  const StepResult end =
      ConversationBurst(SmtpDataLines(message.mode, pager_id, text_line, OneLine(message.hold_until),
                                      {OneLine(message.sender), recipient, OneLine(message.date),
                                       OneLine(message.message_id), OneLine(message.charset)}),
                        OneLine(message.text));
  if (!trace->Add(kSmtpDataEnd, end)) return MailEnd::kStop;
  return ClassOf(end) == 2 ? MailEnd::kTaken : MailEnd::kRefused;
}

// One conversation for the mails, one after another, each from MAIL on (RSET
// first after one whose recipient or data was refused), then QUIT. Then the
// result of each mail it began; those it never began get none.
void Converse(const std::vector<SmtpMessage>& mails, const std::vector<std::string>& parts, SendResults& results) {
  ConversationTrace opening;
  std::vector<ConversationTrace> traces;
  std::vector<bool> unmarked;
  Session session;
  results.Starting(0);
  {
    ConversationScope conversation;  // QUIT and no client outlives the call, whatever happens
    bool going = Open(mails.front(), &opening, &session);
    MailEnd last = MailEnd::kTaken;
    for (std::size_t m = 0; m < mails.size() && (going || m == 0); ++m) {
      traces.push_back(opening);
      bool mark = false;
      if (going && m > 0) {
        results.Starting(m);
        if (last == MailEnd::kRefused) going = traces.back().Add("RSET", ConversationStep("RSET"));
      }
      if (going) {
        last = Mail(mails[m], session, m, &traces.back(), results, &mark);
        going = last != MailEnd::kStop;
      }
      unmarked.push_back(mark);
    }
    if (going && last != MailEnd::kRefused) {
      // Bytes before QUIT that nothing asked for leave the last data's answer in doubt.
      const StepResult before_quit = NothingUnasked();
      if (!before_quit) traces.back().Add("QUIT", before_quit);
    }
    EndConversation();
  }
  for (std::size_t m = 0; m < traces.size(); ++m) {
    // The conversation's own stop, before any mail went, is the first mail's verdict.
    PageVerdict verdict =
        session.stop ? *session.stop
                     : Decide(traces[m], MailRule(session.hello, session.hello_nth, session.starttls_decides,
                                                  session.login));
    if (unmarked[m] && verdict.outcome == Outcome::kNotSent) {
      verdict = {Outcome::kNotSent, Cause::kOutboxUnwritable, "", ""};
    }
    results.Add(OneLine(mails[m].pager_id), parts[m], verdict, SmtpPageValues(mails[m]));
  }
}

}  // namespace

SmtpMessage DatedMail(SmtpMessage mail) {
  if (mail.charset.empty()) mail.charset = MailCharset(CP1251);
  if (!mail.date.empty() && !mail.message_id.empty()) return mail;
  platform::Platform& os = platform::Current();
  const int64_t now = os.clock->EpochSeconds();
  const platform::LocalTime local = os.clock->LocalTimeAt(now);
  mail.date = MailDate(now, local);
  mail.message_id = MailMessageId(local, TakeSerials(kSmtpSerialValue, 1), os.network->LocalHostName());
  return mail;
}

void SmtpConversation(const SmtpMessage& to_send, const std::string& part, SendResults& results) {
  Converse({DatedMail(to_send)}, {part}, results);
}

void SmtpBatch(const std::vector<SmtpMessage>& mails, const std::vector<std::string>& parts, SendResults& results) {
  if (mails.empty()) return;
  std::vector<SmtpMessage> dated;
  for (const SmtpMessage& mail : mails) dated.push_back(DatedMail(mail));
  Converse(dated, parts, results);
}

}  // namespace velqo
