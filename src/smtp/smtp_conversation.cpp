#include "smtp/smtp_conversation.h"

#include "common/conversation.h"
#include "common/send_log.h"
#include "platform/platform.h"
#include "smtp/smtp_mail.h"

namespace velqo {
namespace {

// The status line and the log line of the greeting differ on purpose; both
// are kept exactly as users know them.
constexpr const char kGreetingShown[] = "Connecting to SNTP server";
constexpr const char kGreetingLog[] = "Connecting to SMTP Server. Server response: ";
constexpr const char kClosingLog[] = "Disconnecting from SMTP server";

}  // namespace

void SmtpConversation(const SmtpMessage& message) {
  // A CR or LF in any value would end its line early and let the rest pass
  // for a command of its own.
  const std::string pager_id = OneLine(message.pager_id);
  const std::string recipient = SmtpRecipient(message.mode, pager_id, OneLine(message.gateway));
  const std::string text_line =
      SmtpTextLine(OneLine(message.preamble), OneLine(message.text), OneLine(message.sign));
  const int timeout = message.timeout;

  ConversationScope conversation;  // no client outlives the call, whatever happens
  if (!OpenConversation(message.host, message.port, timeout, kGreetingShown,
                        std::string(kLogOpening) + kGreetingLog)) return;
  const std::string helo_name =
      HeloName(OneLine(platform::Current().network->LocalHostName()), ConversationLocalAddress());
  if (!ConversationStep("HELO " + helo_name, timeout)) return;
  if (!ConversationStep("MAIL FROM:<" + OneLine(message.sender) + ">", timeout)) return;
  if (!ConversationStep("RCPT TO:<" + recipient + ">", timeout)) return;
  if (!ConversationStep("DATA", timeout)) return;
  // The log names the Text alone, as typed: not the preamble and sign around
  // it in the mail, nor the doubled dot of the data.
  if (!ConversationBurst(SmtpDataLines(message.mode, pager_id, text_line, OneLine(message.hold_until)),
                         OneLine(message.text), timeout)) {
    return;
  }
  EndConversation();
  SendLog(std::string(kLogClosing) + kClosingLog);
}

}  // namespace velqo
