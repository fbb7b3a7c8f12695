// The lines that show what waits in the outbox: one page a line, then one
// line a file that holds no page that can be sent.
#pragma once

#include <string>

#include "outbox/outbox.h"
#include "outbox/outbox_state.h"
#include "platform/clock.h"

namespace velqo {

// A line of `outbox --list`, in fixed words for scripts: the page, when it
// was first sent (local time), its tries, its state and its last outcome,
// two blanks between them:
//   SNPP 1002 2/3  05/03 14:07  tries 2  waiting  refused for now (PAGE: 450 Try later)
//   SNPP 1003  05/03 14:07  tries 1  unknown  may have arrived (no reply to SEND)
//   SNPP 1004  05/03 14:07  tries 0  in-flight  being sent
std::string ListingLine(const EntryView& view, const platform::LocalTime& created);
// The line of a file that holds no page that can be sent:
//   damaged FILE, newer FILE, cannot be sent FILE: WHY, not an entry NAME: WHAT
std::string BadListingLine(const BadEntry& bad);

// An item of the outbox menu, in the user's words.
std::string MenuLine(const EntryView& view, const platform::LocalTime& created);

}  // namespace velqo
