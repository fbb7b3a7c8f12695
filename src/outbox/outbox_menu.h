// The outbox's menu: what waits, one page an item, after an item that sends
// them all; a chosen page is sent again or removed.
#pragma once

#include "outbox/outbox_run.h"
#include "results/send_results.h"

namespace velqo {

inline constexpr const char kOutboxVerb[] = "outbox";
inline constexpr const char kOutboxHelpTopic[] = "OUTBOX";

// Shows the menu until it is closed; the results of what it sent.
RunOutput OutboxMenu(const Resenders& resenders);

}  // namespace velqo
