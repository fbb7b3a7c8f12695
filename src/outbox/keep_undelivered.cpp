#include "outbox/keep_undelivered.h"

#include "host_interface/outbox_place.h"
#include "platform/platform.h"
#include "results/delivery.h"
#include "results/send_report.h"

namespace velqo {

KeptSend::KeptSend(SendResults& results, const std::vector<PlannedPage>& pages)
    : results_(results), hold_(platform::Current().protection->Hold()) {
  if (KeepingOnly()) {
    KeepOnly(pages);
    return;
  }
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

void KeptSend::KeepOnly(const std::vector<PlannedPage>& pages) {
  keeps_only_ = true;
  const int64_t now = platform::Current().clock->EpochSeconds();
  const bool opened = outbox_.Open();
  for (const PlannedPage& planned : pages) {
    PageResult page;
    page.route = results_.route();
    page.pager_id = planned.pager_id;
    page.part = planned.part;
    page.verdict = {Outcome::kNotSent, Cause::kNone, "", ""};
    page.resend = results_.Resend(planned.resend);
    page.fate = Fate::kNotKept;
    OutboxEntry entry;
    entry.route = page.route;
    entry.pager_id = page.pager_id;
    entry.part = page.part;
    entry.created = now;
    entry.due = now;
    entry.tries = 0;
    entry.state = EntryState::kWaiting;
    entry.last = page.verdict;
    entry.values = page.resend;
    const std::optional<OutboxEntry> sealed =
        opened && !page.resend.all().empty() ? outbox_.Sealed(entry) : std::nullopt;
    std::string file;
    if (sealed && outbox_.folder()->Create(kEntrySuffix, EncodeEntry(*sealed), &file, platform::Durable::kAtSync)) {
      page.fate = Fate::kQueued;
      page.entry_file = file;
    }
    results_.pages().push_back(std::move(page));
  }
  // One sync for all of them; kept only once they are on the disk.
  if (opened && !outbox_.Sync()) {
    for (PageResult& page : results_.pages()) page.fate = Fate::kNotKept;
  }
}

KeptSend::~KeptSend() { results_.set_keeper(nullptr); }

RunOutput KeptSend::Finish() {
  if (keeps_only_) {
    RunOutput output;
    output.pages = results_.pages();
    return output;
  }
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
