#include "outbox/keep_undelivered.h"

#include "platform/platform.h"
#include "results/delivery.h"
#include "results/send_report.h"

namespace velqo {

KeptSend::KeptSend(SendResults& results, const std::vector<PlannedPage>& pages)
    : results_(results), hold_(platform::Current().protection->Hold()) {
  const int64_t now = platform::Current().clock->EpochSeconds();
  const bool kept = outbox_.Open() && flight_.Start(*outbox_.folder());
  std::vector<KeptPage> held;
  for (const PlannedPage& planned : pages) {
    KeptPage page;
    page.pager_id = planned.pager_id;
    page.part = planned.part;
    page.first_send = true;
    OutboxEntry& entry = page.entry;
    entry.route = results.route();
    entry.pager_id = planned.pager_id;
    entry.part = planned.part;
    entry.created = now;
    entry.due = now;  // surely not sent when its run ends before it goes: due at once
    entry.state = EntryState::kInFlight;
    entry.flight = flight_.name();
    entry.last = {Outcome::kNotSent, Cause::kRunEnded, "", ""};
    const PageValues resend = results.Resend(planned.resend);
    if (kept && !resend.all().empty()) {
      entry.values = resend;
      const std::optional<OutboxEntry> sealed = outbox_.Sealed(entry);
      if (sealed) {
        entry = *sealed;
        std::string file;
        if (outbox_.folder()->Create(kEntrySuffix, EncodeEntry(entry), &file, platform::Durable::kAtSync)) {
          page.file = file;
        }
      }
    }
    held.push_back(std::move(page));
  }
  // One sync for all the pages of the send, before its first byte goes.
  if (kept) outbox_.Sync();
  keeper_ = std::make_unique<OutboxKeeper>(outbox_, flight_, std::move(held), false);
  results_.set_keeper(keeper_.get());
}

KeptSend::~KeptSend() { results_.set_keeper(nullptr); }

RunOutput KeptSend::Finish() {
  results_.set_keeper(nullptr);
  if (flight_.started()) {
    // The results on the disk before the record goes: else a crash could
    // bring back pages in flight without the record of how far they got.
    if (outbox_.Sync() && keeper_->Done()) flight_.Finish();
  }
  ReportUndelivered(results_.pages());
  RunOutput output;
  output.pages = results_.pages();
  return output;
}

}  // namespace velqo
