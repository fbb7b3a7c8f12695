// One SNPP page as the outbox keeps it: the conversation's values as named
// texts, and back. Pure.
#pragma once

#include <optional>
#include <string>

#include "results/page_values.h"
#include "snpp/snpp_conversation.h"

namespace velqo {

PageValues SnppPageValues(const SnppValues& values);
// Nothing when a value is missing or a number is no number.
std::optional<SnppValues> SnppValuesFrom(const PageValues& values);
// Why kept values make no page that could ever be sent; "" when they do.
std::string SnppUnsendable(const PageValues& values);
// What pages share one conversation by: the server, the login, the waits.
std::string SnppConversationKey(const PageValues& values);

}  // namespace velqo
