#include "smtp/smtp_conversation.h"

#include "conversation/conversation.h"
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
// taken at its end.
DeliveryRule MailRule() {
  DeliveryRule rule;
  rule.checks = {{"greeting", 1, Expect::kNotRefused},
                 {"HELO"},
                 {"MAIL"},
                 {"RCPT"},
                 {"DATA", 1, Expect::kGoAhead},
                 {kSmtpDataEnd}};
  return rule;
}

// The dialogue; true when it ran to its end. Before the data, whose end may
// make the mail reach its pager, the outbox notes so; the data does not go
// when it could not.
bool Dialogue(const SmtpMessage& message, ConversationTrace* trace, SendResults& results, bool* unmarked) {
  // A CR or LF in any value would end its line early and let the rest pass
  // for a command of its own.
  const std::string pager_id = OneLine(message.pager_id);
  const std::string recipient = SmtpRecipient(message.mode, pager_id, OneLine(message.gateway));
  const std::string text_line =
      SmtpTextLine(OneLine(message.preamble), OneLine(message.text), OneLine(message.sign));
  const ConversationTiming timing = SendTiming(message.timeout, message.wait_seconds);
  if (!trace->Add("greeting", OpenConversation(message.host, message.port, timing, kGreetingShown,
                                               std::string(kLogOpening) + kGreetingLog))) {
    return false;
  }
  const std::string helo_name =
      HeloName(OneLine(platform::Current().network->LocalHostName()), ConversationLocalAddress());
  return trace->Add("HELO", ConversationStep("HELO " + helo_name, timing)) &&
         trace->Add("MAIL", ConversationStep("MAIL FROM:<" + OneLine(message.sender) + ">", timing)) &&
         trace->Add("RCPT", ConversationStep("RCPT TO:<" + recipient + ">", timing)) &&
         trace->Add("DATA", ConversationStep("DATA", timing)) &&
         !(*unmarked = !results.Reaching(0, 1, kSmtpDataEnd)) &&
         // The log names the Text alone, as typed: not the preamble and sign
         // around it in the mail, nor the doubled dot of the data.
         trace->Add(kSmtpDataEnd,
                    ConversationBurst(SmtpDataLines(message.mode, pager_id, text_line, OneLine(message.hold_until),
                                                    {OneLine(message.sender), recipient, OneLine(message.date),
                                                     OneLine(message.message_id), OneLine(message.charset)}),
                                      OneLine(message.text), timing));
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
  const SmtpMessage message = DatedMail(to_send);
  ConversationTrace trace;
  bool unmarked = false;
  {
    ConversationScope conversation;  // no client outlives the call, whatever happens
    if (Dialogue(message, &trace, results, &unmarked)) {
      EndConversation();
      SendLog(std::string(kLogClosing) + kClosingLog);
    }
  }
  PageVerdict verdict = Decide(trace, MailRule());
  if (unmarked && verdict.outcome == Outcome::kNotSent) verdict = {Outcome::kNotSent, Cause::kOutboxUnwritable, "", ""};
  results.Add(OneLine(message.pager_id), part, verdict, SmtpPageValues(message));
}

}  // namespace velqo
