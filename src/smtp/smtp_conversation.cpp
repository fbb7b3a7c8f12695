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

// The dialogue; true when it ran to its end.
bool Dialogue(const SmtpMessage& message, ConversationTrace* trace) {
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
         // The log names the Text alone, as typed: not the preamble and sign
         // around it in the mail, nor the doubled dot of the data.
         trace->Add(kSmtpDataEnd,
                    ConversationBurst(SmtpDataLines(message.mode, pager_id, text_line, OneLine(message.hold_until),
                                                    {OneLine(message.sender), recipient, OneLine(message.date),
                                                     OneLine(message.message_id), OneLine(message.charset)}),
                                      OneLine(message.text), timing));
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
  {
    ConversationScope conversation;  // no client outlives the call, whatever happens
    if (Dialogue(message, &trace)) {
      EndConversation();
      SendLog(std::string(kLogClosing) + kClosingLog);
    }
  }
  results.Add(OneLine(message.pager_id), part, Decide(trace, MailRule()), SmtpPageValues(message));
}

}  // namespace velqo
