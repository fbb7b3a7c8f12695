// Sending again what waits in the outbox, with the same conversations as the
// forms. One run at a time holds the outbox's lock for the whole of it. A
// page is marked in flight (with its try counted) before it goes, so that a
// run cut short at any point leaves it marked, and the next run takes it as
// unknown, never sending it twice unasked. A page accepted leaves the outbox;
// one refused for good leaves it too; one that may have arrived waits marked
// unknown; any other waits for its next try, or is given up when its hours
// are over.
#pragma once

#include <string>
#include <vector>

#include "outbox/outbox.h"
#include "results/page_values.h"
#include "results/send_results.h"

namespace velqo {

// How a page of a route is sent again.
struct Resender {
  const char* route;  // the route's verb
  bool (*resend)(const PageValues& page, const std::string& part, SendResults& results);
};
using Resenders = std::vector<Resender>;

enum class RetryScope {
  kDue,  // the pages that wait and are due; none marked unknown
  kAll,  // every page, due or not, unknown ones included
};

// Sends again what `scope` takes, then reports what was not delivered.
RunOutput RetryOutbox(RetryScope scope, const Resenders& resenders);
// Sends the page of one entry again, whatever its state.
RunOutput RetryEntry(const std::string& file, const Resenders& resenders);
// Takes a page out of the outbox unsent.
void RemoveEntry(const std::string& file);

// One box for each kind of file that is no entry (damaged, newer) with the
// files, and a log line for each; the files stay as they are.
void ReportBadEntries(const std::vector<BadEntry>& bad);

}  // namespace velqo
