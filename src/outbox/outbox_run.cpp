#include "outbox/outbox_run.h"

#include <memory>
#include <optional>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/outbox.h"
#include "outbox/retry_schedule.h"
#include "platform/platform.h"
#include "results/send_report.h"
#include "settings/settings.h"
#include "status/status.h"

namespace velqo {
namespace {

constexpr const char kLogTag[] = "[OUTBOX] ";

// The outbox with its lock held for as long as this lives; what keeps it
// from being taken is reported.
class Session {
 public:
  bool Open() {
    if (!outbox.Open()) {
      ReportError(MErrOutboxFolder);
      return false;
    }
    switch (outbox.Lock(&lock_)) {
      case platform::LockResult::kTaken: return true;
      case platform::LockResult::kBusy: ReportError(MErrOutboxBusy); return false;
      case platform::LockResult::kFailed: break;
    }
    ReportError(MErrOutboxUnwritable);
    return false;
  }

  Outbox outbox;

 private:
  std::unique_ptr<platform::FolderLock> lock_;
};

std::string Name(const OutboxEntry& entry) { return PageName(entry.route, entry.pager_id, entry.part); }

}  // namespace

void ReportBadEntries(const std::vector<BadEntry>& bad) {
  for (const EntryProblem problem : {EntryProblem::kDamaged, EntryProblem::kNewer}) {
    const int msg = problem == EntryProblem::kNewer ? MErrOutboxNewer : MErrOutboxDamaged;
    std::vector<std::string> texts = {GetMsg(MErrorTitle), GetMsg(msg)};
    std::vector<std::string> files;
    for (const BadEntry& entry : bad) {
      if (entry.problem == problem) files.push_back(entry.file);
    }
    if (files.empty()) continue;
    for (std::size_t i = 0; i < files.size() && i < static_cast<std::size_t>(kReportPageLines); ++i) texts.push_back(files[i]);
    texts.push_back(GetMsg(MOkButton));
    ShowBox(FMSG_WARNING, texts, 1);
    for (const std::string& file : files) SendLog(std::string(GetMsg(MErrorTitle)) + ": " + GetMsg(msg) + ": " + file);
  }
}

namespace {

const Resender* Find(const Resenders& resenders, const std::string& route) {
  for (const Resender& resender : resenders) {
    if (route == resender.route) return &resender;
  }
  return nullptr;
}

int64_t Now() { return platform::Current().clock->EpochSeconds(); }

// A page found in flight: the run that sent it ended before it knew.
void MarkUnknown(Outbox& outbox, StoredEntry* stored) {
  stored->entry.state = EntryState::kUnknown;
  SendLog(kLogTag + Name(stored->entry) + " was being sent when its run ended: it may have arrived");
  if (!outbox.Update(*stored)) ReportError(MErrOutboxUnwritable);
}

// What is left to do with a page that was sent again.
Fate Dispose(Outbox& outbox, StoredEntry stored, const PageResult& page) {
  const Outcome outcome = page.verdict.outcome;
  if (Delivered(outcome) || outcome == Outcome::kRefusedPermanent) {
    // Should the file stay, it stays marked in flight: taken as unknown, it
    // is never sent again unasked.
    if (!outbox.Remove(stored.file)) ReportError(MErrOutboxUnwritable);
    return Delivered(outcome) ? Fate::kNone : Fate::kDropped;
  }
  OutboxEntry& entry = stored.entry;
  entry.last = page.verdict;
  if (outcome == Outcome::kUnknown) {
    entry.state = EntryState::kUnknown;
  } else {
    const int hours = RetryLimitHours();
    const int64_t next = Now() + RetryDelaySeconds(entry.tries);
    if (GivesUp(entry.created, next, hours)) {
      SendLog(std::string(kLogClosing) + "Result for " + entry.pager_id + (entry.part.empty() ? "" : " " + entry.part) +
              ": given up after " + std::to_string(hours) + " hours");
      if (!outbox.Remove(stored.file)) ReportError(MErrOutboxUnwritable);
      return Fate::kGivenUp;
    }
    entry.state = EntryState::kWaiting;
    entry.due = next;
  }
  if (outbox.Update(stored)) return Fate::kQueued;
  ReportError(MErrOutboxUnwritable);
  return Fate::kNotKept;
}

// Marks the page in flight, sends it with its route's conversation, and
// settles its entry. Nothing when the entry holds no page this build can
// send; it is then `bad`, kept as it was.
std::optional<PageResult> SendAgain(Outbox& outbox, StoredEntry stored, const Resenders& resenders,
                                    std::vector<BadEntry>* bad) {
  const Resender* resender = Find(resenders, stored.entry.route);
  if (resender == nullptr) {
    bad->push_back({stored.file, EntryProblem::kDamaged});
    return std::nullopt;
  }
  const OutboxEntry before = stored.entry;
  stored.entry.tries += 1;
  stored.entry.state = EntryState::kInFlight;
  SendResults results(stored.entry.route, false);
  if (!outbox.Update(stored)) {
    // Unmarked, it could go out twice after a crash: it is not sent.
    results.Add(before.pager_id, before.part, {Outcome::kNotSent, Cause::kOutboxUnwritable, "", ""}, before.values);
    PageResult page = results.pages().back();
    page.fate = Fate::kQueued;
    page.entry = stored.file;
    return page;
  }
  SendLog(std::string(kLogTag) + "Sending again: " + Name(stored.entry) + ", try " + std::to_string(stored.entry.tries));
  if (!resender->resend(stored.entry.values, stored.entry.part, results) || results.pages().empty()) {
    outbox.Update({stored.file, before});
    bad->push_back({stored.file, EntryProblem::kDamaged});
    return std::nullopt;
  }
  PageResult page = results.pages().back();
  page.fate = Dispose(outbox, stored, page);
  page.entry = stored.file;
  return page;
}

}  // namespace

RunOutput RetryOutbox(RetryScope scope, const Resenders& resenders) {
  Session session;
  if (!session.Open()) return {};
  std::vector<BadEntry> bad;
  std::vector<StoredEntry> entries = session.outbox.Load(&bad);
  ReportBadEntries(bad);
  bad.clear();
  RunOutput output;
  for (StoredEntry& stored : entries) {
    if (stored.entry.state == EntryState::kInFlight) MarkUnknown(session.outbox, &stored);
    const bool due = stored.entry.state == EntryState::kWaiting && stored.entry.due <= Now();
    if (scope == RetryScope::kDue && !due) continue;
    if (std::optional<PageResult> page = SendAgain(session.outbox, stored, resenders, &bad)) {
      output.pages.push_back(std::move(*page));
    }
  }
  ReportBadEntries(bad);
  ReportUndelivered(output.pages);
  return output;
}

RunOutput RetryEntry(const std::string& file, const Resenders& resenders) {
  Session session;
  if (!session.Open()) return {};
  std::optional<OutboxEntry> entry = session.outbox.Reload(file);
  if (!entry) {
    ReportError(MOutboxGone);
    return {};
  }
  StoredEntry stored{file, std::move(*entry)};
  if (stored.entry.state == EntryState::kInFlight) MarkUnknown(session.outbox, &stored);
  std::vector<BadEntry> bad;
  RunOutput output;
  if (std::optional<PageResult> page = SendAgain(session.outbox, stored, resenders, &bad)) {
    output.pages.push_back(std::move(*page));
  }
  ReportBadEntries(bad);
  ReportUndelivered(output.pages);
  return output;
}

void RemoveEntry(const std::string& file) {
  Session session;
  if (!session.Open()) return;
  const std::optional<OutboxEntry> entry = session.outbox.Reload(file);
  if (!entry) {
    ReportError(MOutboxGone);
    return;
  }
  if (!session.outbox.Remove(file)) {
    ReportError(MErrOutboxUnwritable);
    return;
  }
  SendLog(std::string(kLogTag) + "Removed unsent: " + Name(*entry));
}

}  // namespace velqo
