// One mail as the outbox keeps it: the conversation's values as named texts,
// and back. Pure.
#pragma once

#include <optional>
#include <string>

#include "results/page_values.h"
#include "smtp/smtp_conversation.h"

namespace velqo {

PageValues SmtpPageValues(const SmtpMessage& message);
// Nothing when a value is missing or a number is no number.
std::optional<SmtpMessage> SmtpMessageFrom(const PageValues& values);
// Why kept values make no mail that could ever be sent; "" when they do.
std::string SmtpUnsendable(const PageValues& values);
// What mails share one conversation by: the mail server and the waits.
std::string SmtpConversationKey(const PageValues& values);

}  // namespace velqo
