// Sending again what waits in the outbox, with the same conversations as the
// forms, the pages that share a peer in one conversation. One run at a time
// holds the outbox's lock for the whole of it, and keeps a record of its
// own of the pages it sends (see flight_record.h), so that a run cut short
// at any point leaves every page waiting (surely not sent) or of unknown
// delivery, never sending one twice unasked. A page accepted leaves the
// outbox; one refused for good leaves it too; one that may have arrived
// waits marked unknown; any other waits for its next try. A page whose hours
// of tries are over is given up, before it would be sent again.
#pragma once

#include <string>
#include <vector>

#include "outbox/outbox.h"
#include "outbox/resender.h"
#include "results/send_results.h"

namespace velqo {

enum class RetryScope {
  kDue,  // the pages that wait and are due; none marked unknown
  kAll,  // every page, due or not, unknown ones included
};

// Sends again what `scope` takes, then reports what was not delivered. A
// run that could not do its work at all ends kFileError.
RunOutput RetryOutbox(RetryScope scope, const Resenders& resenders, const std::string& folder = OutboxFolderName());
// Sends the page of one entry again, whatever its state.
RunOutput RetryEntry(const std::string& file, const Resenders& resenders, const std::string& folder = OutboxFolderName());
// Takes a page out of the outbox unsent.
void RemoveEntry(const std::string& file, const std::string& folder = OutboxFolderName());

// One box for each kind of entry that cannot be sent (damaged, newer, can
// never be sent as it is) with the files, and a log line for each; the files
// stay as they are.
void ReportBadEntries(const std::vector<BadEntry>& bad);

}  // namespace velqo
