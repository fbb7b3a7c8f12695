/*
 * Scans the outbox for a test and puts the opened values in each entry, failing the test for any
 * entry whose values do not open.
 */
#include "support/outbox_pages.h"

#include <gtest/gtest.h>

namespace velqo::testing {

std::vector<StoredEntry> OpenedEntries(Outbox& outbox, std::vector<BadEntry>* bad) {
  OutboxScan scan = outbox.Scan();
  if (bad != nullptr) *bad = scan.bad;
  for (StoredEntry& stored : scan.entries) {
    const std::optional<PageValues> opened = Outbox::Opened(stored.entry.values);
    EXPECT_TRUE(opened.has_value()) << stored.file;
    if (opened) stored.entry.values = *opened;
  }
  return scan.entries;
}

}  // namespace velqo::testing
