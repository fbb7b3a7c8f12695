// One WCTP page as the outbox keeps it: the operation's values as named
// texts, the security code sealed, and back. Pure.
#pragma once

#include <optional>
#include <string>

#include "results/page_values.h"
#include "wctp/wctp_conversation.h"

namespace velqo {

PageValues WctpPageValues(const WctpValues& values);
// Nothing when a value is missing or does not read.
std::optional<WctpValues> WctpValuesFrom(const PageValues& page);
// Why kept values make no page that could ever be posted; "" when they do.
std::string WctpUnsendable(const PageValues& page);
// What pages share one connection by: the carrier's URL, the certificates
// trusted and the waits.
std::string WctpConnectionKey(const PageValues& page);

}  // namespace velqo
