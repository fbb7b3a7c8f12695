#include "outbox/page_keeper.h"

#include "log/send_log.h"
#include "outbox/retry_schedule.h"
#include "platform/platform.h"

namespace velqo {
namespace {

constexpr platform::Durable kAtSync = platform::Durable::kAtSync;

int64_t Now() { return platform::Current().clock->EpochSeconds(); }

// A page's entry as its result leaves it: given the try, what came of it,
// and when it is due again; nothing when its hours of tries are over.
std::optional<OutboxEntry> AfterTry(OutboxEntry entry, int try_number, const PageVerdict& verdict) {
  entry.tries = try_number;
  entry.last = verdict;
  entry.flight.clear();
  if (verdict.outcome == Outcome::kUnknown) {
    entry.state = EntryState::kUnknown;
    return entry;
  }
  const int64_t next = Now() + RetryDelaySeconds(try_number);
  if (GivesUp(entry.created, next, RetryLimitHours())) return std::nullopt;
  entry.state = EntryState::kWaiting;
  entry.due = next;
  return entry;
}

}  // namespace

void LogGivenUp(const OutboxEntry& entry, int hours) {
  SendLog(std::string(kLogClosing) + "Result for " + entry.pager_id + (entry.part.empty() ? "" : " " + entry.part) +
          ": given up after " + std::to_string(hours) + " hours");
}

OutboxKeeper::OutboxKeeper(Outbox& outbox, FlightRecord& flight, std::vector<KeptPage> pages, bool log_tries)
    : outbox_(outbox), flight_(flight), pages_(std::move(pages)), log_tries_(log_tries) {}

void OutboxKeeper::Starting(std::size_t index) {
  if (!log_tries_ || index >= pages_.size()) return;
  const KeptPage& kept = pages_[index];
  SendLog("[OUTBOX] Sending again: " + PageName(kept.entry.route, kept.entry.pager_id, kept.entry.part) + ", try " +
          std::to_string(kept.try_number));
}

bool OutboxKeeper::Reaching(std::size_t first, std::size_t count, const std::string& command) {
  std::vector<KeptPage*> marked;
  std::vector<FlightPage> lines;
  for (std::size_t i = first; i < first + count && i < pages_.size(); ++i) {
    KeptPage& kept = pages_[i];
    if (kept.file.empty() || kept.settled) continue;
    marked.push_back(&kept);
    lines.push_back({kept.file, kept.try_number});
  }
  if (lines.empty()) return true;
  std::vector<uint64_t> marks;
  if (flight_.Reach(lines, command, &marks)) {
    for (std::size_t i = 0; i < marked.size(); ++i) marked[i]->mark = marks[i];
    return true;
  }
  // Unmarked, a page sent again could go out twice after a crash: it is not sent.
  if (!marked.front()->first_send) return false;
  // A first send delivers all the same; its pages leave the outbox until
  // their results are known, so that none is ever sent twice unasked.
  for (KeptPage* kept : marked) {
    if (outbox_.Remove(kept->file)) kept->file.clear();
  }
  return true;
}

KeptPage* OutboxKeeper::Find(std::size_t index, const PageResult& page) {
  auto fits = [&](const KeptPage& kept) {
    return !kept.settled && kept.pager_id == page.pager_id && kept.part == page.part;
  };
  if (index < pages_.size() && fits(pages_[index])) return &pages_[index];
  for (KeptPage& kept : pages_) {
    if (fits(kept)) return &kept;
  }
  return nullptr;
}

Fate OutboxKeeper::Removed(KeptPage& kept, const PageResult& page) {
  const Fate done = Delivered(page.verdict.outcome) ? Fate::kNone : Fate::kDropped;
  if (kept.file.empty() || outbox_.Remove(kept.file, kAtSync)) return done;
  // It stays as being sent, so that no later run sends it again unasked.
  if (kept.mark == 0) {
    std::vector<uint64_t> marks;
    if (flight_.Reach({{kept.file, kept.try_number}}, page.verdict.command, &marks)) kept.mark = marks[0];
  }
  kept.needs_record = true;
  return Fate::kNotRemoved;
}

Fate OutboxKeeper::Write(KeptPage& kept, const PageResult& page) {
  const bool unknown = page.verdict.outcome == Outcome::kUnknown;
  if (kept.file.empty()) {
    // Nothing was on the disk for it: kept now, as before this outbox kept pages in flight.
    OutboxEntry entry;
    entry.route = page.route;
    entry.pager_id = page.pager_id;
    entry.part = page.part;
    entry.created = kept.entry.created != 0 ? kept.entry.created : Now();
    entry.values = page.resend;
    const std::optional<OutboxEntry> after = AfterTry(entry, kept.try_number, page.verdict);
    if (!after) {
      LogGivenUp(entry, RetryLimitHours());
      return Fate::kGivenUp;
    }
    return outbox_.Add(*after) ? Fate::kQueued : Fate::kNotKept;
  }
  // The values the page went with, as the route gave them back.
  OutboxEntry before = kept.entry;
  OutboxEntry given = before;
  given.values = page.resend;
  if (const std::optional<OutboxEntry> sealed = outbox_.Sealed(given)) before = *sealed;
  const std::optional<OutboxEntry> after = AfterTry(before, kept.try_number, page.verdict);
  if (!after) {
    LogGivenUp(kept.entry, RetryLimitHours());
    const Fate removed = Removed(kept, page);
    return removed == Fate::kNotRemoved ? removed : Fate::kGivenUp;
  }
  if (outbox_.Update({kept.file, *after}, kAtSync)) return Fate::kQueued;
  // The result is not on the disk: the entry is as it was before the try,
  // unless the page may have arrived, which its mark keeps telling.
  if (!unknown && (kept.mark == 0 || flight_.Undo(kept.mark))) return Fate::kAsBefore;
  if (kept.mark == 0) {
    std::vector<uint64_t> marks;
    if (flight_.Reach({{kept.file, kept.try_number}}, page.verdict.command, &marks)) kept.mark = marks[0];
  }
  kept.needs_record = true;
  return Fate::kInFlight;
}

Fate OutboxKeeper::Stopped(KeptPage& kept, const PageResult& page) {
  // A signal stopped the send before the page could go: the try does not
  // count, and the page waits as it did, due as it was.
  if (kept.mark != 0) flight_.Undo(kept.mark);
  if (!kept.first_send) return Fate::kQueued;
  OutboxEntry entry = kept.entry;
  entry.state = EntryState::kWaiting;
  entry.flight.clear();
  entry.last = page.verdict;
  // Should it not be written, the page is still in flight and not reached:
  // the next run finds it waiting all the same.
  return outbox_.Update({kept.file, entry}, kAtSync) ? Fate::kQueued : Fate::kAsBefore;
}

void OutboxKeeper::Settle(std::size_t index, PageResult& page) {
  KeptPage* found = Find(index, page);
  KeptPage unplanned;
  if (found == nullptr) {
    unplanned.pager_id = page.pager_id;
    unplanned.part = page.part;
    found = &unplanned;
  }
  KeptPage& kept = *found;
  kept.settled = true;
  const Outcome outcome = page.verdict.outcome;
  if (outcome == Outcome::kNotSent && page.verdict.cause == Cause::kStopped && !kept.file.empty()) {
    page.fate = Stopped(kept, page);
  } else if (Delivered(outcome) || outcome == Outcome::kRefusedPermanent || page.resend.all().empty()) {
    page.fate = Removed(kept, page);
  } else {
    page.fate = Write(kept, page);
  }
  // A page sent again names its entry (the first send's are new).
  if (page.fate == Fate::kNotRemoved || !kept.first_send) page.entry_file = kept.file;
}

bool OutboxKeeper::Done() const {
  // A page that got no result needs the record only when it may have gone:
  // without one its entry stands as before the try.
  for (const KeptPage& kept : pages_) {
    if (kept.needs_record || (!kept.settled && kept.mark != 0)) return false;
  }
  return true;
}

}  // namespace velqo
