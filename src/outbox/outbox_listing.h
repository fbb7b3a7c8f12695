// The lines that show what waits in the outbox: one page a line.
#pragma once

#include <string>

#include "outbox/outbox.h"
#include "platform/clock.h"

namespace velqo {

// A line of `outbox --list`, in fixed words for scripts: the page, when it
// was first sent (local time), its tries, its state and its last outcome,
// two blanks between them:
//   SNPP 1002 2/3  05/03 14:07  tries 2  waiting  refused for now (PAGE: 450 Try later)
std::string ListingLine(const OutboxEntry& entry, const platform::LocalTime& created);
// The line of a file that is no entry: "damaged FILE" or "newer FILE".
std::string BadListingLine(const BadEntry& bad);

// An item of the outbox menu, in the user's words.
std::string MenuLine(const OutboxEntry& entry, const platform::LocalTime& created);

}  // namespace velqo
