// One SNPP page as the outbox keeps it: the conversation's values as named
// texts, and back. Pure.
#pragma once

#include <optional>

#include "results/page_values.h"
#include "snpp/snpp_conversation.h"

namespace velqo {

PageValues SnppPageValues(const SnppValues& values);
// Nothing when a value is missing or a number is no number.
std::optional<SnppValues> SnppValuesFrom(const PageValues& values);

}  // namespace velqo
