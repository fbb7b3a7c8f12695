#include "smtp/smtp_conversation.h"

#include "conversation/conversation.h"
#include "line_protocol/reply_reader.h"
#include "log/send_log.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "smtp/smtp_mail.h"
#include "smtp/smtp_page.h"

namespace velqo {
namespace {

// The status line and the log line of the greeting differ on purpose; both
// are kept exactly as users know them.
constexpr const char kGreetingShown[] = "Connecting to SNTP server";
constexpr const char kGreetingLog[] = "Connecting to SMTP Server. Server response: ";
constexpr const char kClosingLog[] = "Disconnecting from SMTP server";

// The mail is taken when every step is answered positively and the data is
// taken at its end. The hello is EHLO's, or HELO's when EHLO was refused for
// good and HELO followed.
DeliveryRule MailRule(const char* hello) {
  DeliveryRule rule;
  rule.checks = {{"greeting", 1, Expect::kNotRefused},
                 {hello},
                 {"MAIL"},
                 {"RCPT"},
                 {"DATA", 1, Expect::kGoAhead},
                 {kSmtpDataEnd}};
  return rule;
}

int ClassOf(const StepResult& step) { return ReplyReader::FinalCode(step.reply) / 100; }

// What the server said it can do, for the steps that later depend on it.
struct Session {
  const char* hello = "EHLO";
  std::string extensions;  // EHLO's reply whole; empty after HELO
};

// EHLO first; HELO only after a refusal for good (a server that knows no
// EHLO). True when the mail may go on.
bool Hello(const std::string& name, ConversationTrace* trace, Session* session) {
  const StepResult ehlo = ConversationStep("EHLO " + name);
  const bool went_on = trace->Add("EHLO", ehlo);
  if (went_on && ClassOf(ehlo) == 5) {
    session->hello = "HELO";
    const StepResult helo = ConversationStep("HELO " + name);
    return trace->Add("HELO", helo) && ClassOf(helo) != 4 && ClassOf(helo) != 5;
  }
  if (went_on) session->extensions = ehlo.reply;
  return went_on && ClassOf(ehlo) != 4;
}

// The dialogue: each step only while the one before allows it. A refused
// greeting, hello or MAIL ends it; DATA only after an accepted RCPT, the text
// only after a 354, so no text of the message ever reaches the server as a
// command. True when it ran to the end of the data.
bool Dialogue(const SmtpMessage& message, ConversationTrace* trace, Session* session) {
  // A CR or LF in any value would end its line early and let the rest pass
  // for a command of its own.
  const std::string pager_id = OneLine(message.pager_id);
  const std::string recipient = SmtpRecipient(message.mode, pager_id, OneLine(message.gateway));
  const std::string text_line =
      SmtpTextLine(OneLine(message.preamble), OneLine(message.text), OneLine(message.sign));
  Opening opening;
  opening.host = message.host;
  opening.port = message.port;
  opening.timing = SendTiming(message.timeout, message.wait_seconds);
  opening.greeting_shown = kGreetingShown;
  opening.greeting_log = std::string(kLogOpening) + kGreetingLog;
  opening.closing_command = "QUIT";
  opening.closing_log = std::string(kLogClosing) + kClosingLog;
  const StepResult greeting = OpenConversation(opening);
  if (!trace->Add("greeting", greeting) || ClassOf(greeting) == 4 || ClassOf(greeting) == 5) return false;
  const std::string hello_name =
      HeloName(OneLine(platform::Current().network->LocalHostName()), ConversationLocalAddress());
  if (!Hello(hello_name, trace, session)) return false;
  const StepResult mail = ConversationStep("MAIL FROM:<" + OneLine(message.sender) + ">");
  if (!trace->Add("MAIL", mail) || ClassOf(mail) == 4 || ClassOf(mail) == 5) return false;
  const StepResult rcpt = ConversationStep("RCPT TO:<" + recipient + ">");
  if (!trace->Add("RCPT", rcpt) || ClassOf(rcpt) != 2) return false;
  const StepResult data = ConversationStep("DATA");
  if (!trace->Add("DATA", data) || ReplyReader::FinalCode(data.reply) != 354) return false;
  // The log names the Text alone, as typed: not the preamble and sign around
  // it in the mail, nor the doubled dot of the data.
  return trace->Add(kSmtpDataEnd,
                    ConversationBurst(SmtpDataLines(message.mode, pager_id, text_line, OneLine(message.hold_until),
                                                    {OneLine(message.sender), recipient, OneLine(message.date),
                                                     OneLine(message.message_id), OneLine(message.charset)}),
                                      OneLine(message.text)));
}

// The mail with its Date, Message-ID and charset, made now when it has none.
SmtpMessage Dated(SmtpMessage mail) {
  if (mail.charset.empty()) mail.charset = MailCharset(CP1251);
  if (!mail.date.empty() && !mail.message_id.empty()) return mail;
  platform::Platform& os = platform::Current();
  const int64_t now = os.clock->EpochSeconds();
  const platform::LocalTime local = os.clock->LocalTimeAt(now);
  mail.date = MailDate(now, local);
  mail.message_id = MailMessageId(local, TakeSerials(kSmtpSerialValue, 1), os.network->LocalHostName());
  return mail;
}

}  // namespace

void SmtpConversation(const SmtpMessage& to_send, const std::string& part, SendResults& results) {
  const SmtpMessage message = Dated(to_send);
  ConversationTrace trace;
  Session session;
  {
    ConversationScope conversation;  // QUIT and no client outlives the call, whatever happens
    if (Dialogue(message, &trace, &session)) {
      // Bytes before QUIT that nothing asked for leave the data's answer in doubt.
      const StepResult before_quit = NothingUnasked();
      if (!before_quit) trace.Add("QUIT", before_quit);
    }
    EndConversation();
  }
  results.Add(OneLine(message.pager_id), part, Decide(trace, MailRule(session.hello)), SmtpPageValues(message));
}

}  // namespace velqo
