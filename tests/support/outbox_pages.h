// What the outbox holds as a test reads it: the entries with their secret
// values opened, and the names that are no entries.
#pragma once

#include <vector>

#include "outbox/outbox.h"

namespace velqo::testing {

// Every entry of `outbox` (opened), oldest first; the rest in `bad` when given.
std::vector<StoredEntry> OpenedEntries(Outbox& outbox, std::vector<BadEntry>* bad = nullptr);

}  // namespace velqo::testing
