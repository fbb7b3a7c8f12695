#include "outbox/keep_undelivered.h"

#include "host_interface/outbox_place.h"
#include "outbox/outbox.h"
#include "outbox/retry_schedule.h"
#include "platform/platform.h"
#include "results/delivery.h"
#include "results/send_report.h"

namespace velqo {
namespace {

// A page that was not delivered goes to the outbox unless it cannot go again.
Fate Keep(const PageResult& page, int64_t now, Outbox* outbox, bool* opened) {
  if (page.verdict.outcome == Outcome::kRefusedPermanent || page.resend.all().empty()) return Fate::kDropped;
  OutboxEntry entry;
  entry.route = page.route;
  entry.pager_id = page.pager_id;
  entry.part = page.part;
  entry.created = now;
  entry.tries = 1;
  entry.due = now + RetryDelaySeconds(1);
  entry.state = page.verdict.outcome == Outcome::kUnknown ? EntryState::kUnknown : EntryState::kWaiting;
  entry.last = page.verdict;
  entry.values = page.resend;
  if (!*opened) *opened = outbox->Open();
  return *opened && outbox->Add(entry) ? Fate::kQueued : Fate::kNotKept;
}

// A send that only keeps its pages: each is a new entry, due at once and
// never tried, that the runs of the outbox send; nothing to report yet.
RunOutput KeepEvery(SendResults& results) {
  Outbox outbox;
  const bool opened = outbox.Open();
  const int64_t now = platform::Current().clock->EpochSeconds();
  for (PageResult& page : results.pages()) {
    OutboxEntry entry;
    entry.route = page.route;
    entry.pager_id = page.pager_id;
    entry.part = page.part;
    entry.created = now;
    entry.tries = 0;
    entry.due = now;
    entry.state = EntryState::kWaiting;
    entry.last = page.verdict;
    entry.values = page.resend;
    page.fate = opened && !page.resend.all().empty() && outbox.Add(entry, &page.entry) ? Fate::kQueued
                                                                                        : Fate::kNotKept;
  }
  RunOutput output;
  output.pages = results.pages();
  return output;
}

}  // namespace

RunOutput FinishSend(SendResults& results) {
  if (KeepingOnly()) return KeepEvery(results);
  Outbox outbox;
  bool opened = false;
  int64_t now = 0;
  for (PageResult& page : results.pages()) {
    if (Delivered(page.verdict.outcome)) continue;
    if (now == 0) now = platform::Current().clock->EpochSeconds();
    page.fate = Keep(page, now, &outbox, &opened);
  }
  ReportUndelivered(results.pages());
  RunOutput output;
  output.pages = results.pages();
  return output;
}

}  // namespace velqo
