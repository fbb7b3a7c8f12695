#include "outbox/outbox_run.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host_interface/host_records.h"
#include "host_interface/msg_ids.h"
#include "log/send_log.h"
#include "outbox/flight_record.h"
#include "outbox/outbox_state.h"
#include "outbox/page_keeper.h"
#include "outbox/retry_schedule.h"
#include "platform/platform.h"
#include "results/send_report.h"
#include "settings/settings.h"
#include "status/status.h"

namespace velqo {
namespace {

constexpr const char kLogTag[] = "[OUTBOX] ";
constexpr platform::Durable kAtSync = platform::Durable::kAtSync;

int64_t Now() { return platform::Current().clock->EpochSeconds(); }

std::string Name(const OutboxEntry& entry) { return PageName(entry.route, entry.pager_id, entry.part); }

// The outbox with its lock held for as long as this lives, and the record of
// this run's pages; what keeps it from being taken is reported.
class Session {
 public:
  explicit Session(const std::string& folder) : outbox(folder) {}

  // kDone when the run can go on; how it ends otherwise (another run holding
  // the lock is no failure of this one).
  RunEnd Open() {
    if (!outbox.Open()) {
      ReportError(MErrOutboxFolder);
      return RunEnd::kFileError;
    }
    switch (outbox.Lock(&lock_)) {
      case platform::LockResult::kTaken: break;
      case platform::LockResult::kBusy: ReportError(MErrOutboxBusy); return RunEnd::kRefused;
      case platform::LockResult::kFailed:
      case platform::LockResult::kMissing: ReportError(MErrOutboxUnwritable); return RunEnd::kFileError;
    }
    // A folder that cannot be written is found now, before any page goes.
    if (!flight.Start(*outbox.folder())) {
      ReportError(MErrOutboxUnwritable);
      return RunEnd::kFileError;
    }
    hold_ = platform::Current().protection->Hold();
    return RunEnd::kDone;
  }

  // The entries, with what each stands for now.
  struct Found {
    StoredEntry stored;
    EntryView view;
  };
  std::vector<Found> Look(std::vector<BadEntry>* bad) {
    OutboxScan scan = outbox.Scan();
    records.Read(outbox, scan.flights, flight.name());
    *bad = std::move(scan.bad);
    std::vector<Found> found;
    for (StoredEntry& stored : scan.entries) {
      EntryView view = Resolve(stored, records);
      found.push_back({std::move(stored), std::move(view)});
    }
    return found;
  }

  // Writes what an entry found after its run ended now stands for; the
  // pages that may have arrived are reported like any page not delivered.
  void Settle(std::vector<Found>& found, RunOutput* output) {
    for (Found& f : found) {
      if (f.view.standing != Standing::kMayHaveArrived && f.view.standing != Standing::kNotSent) continue;
      f.stored.entry = f.view.entry;
      const bool written = outbox.Update(f.stored, kAtSync);
      if (!written) kept_records_.insert(f.view.record);
      if (f.view.standing != Standing::kMayHaveArrived) continue;
      SendLog(kLogTag + Name(f.stored.entry) + " was being sent when its run ended: it may have arrived");
      PageResult page{f.stored.entry.route, f.stored.entry.pager_id, f.stored.entry.part, f.stored.entry.last, {}};
      page.fate = written ? Fate::kQueued : Fate::kInFlight;
      output->pages.push_back(std::move(page));
    }
  }

  // The end of the run: everything written made durable, then the records
  // that no page needs any more removed, this run's own among them.
  void Close(bool own_needed) {
    if (!outbox.Sync()) return;
    if (!own_needed) flight.Finish();
    for (const std::string& record : records.Ended()) {
      if (kept_records_.count(record) == 0) outbox.Remove(record, kAtSync);
    }
    outbox.Sync();
  }

  Outbox outbox;
  FlightRecord flight;
  FlightRecords records;

 private:
  std::unique_ptr<platform::FolderLock> lock_;
  std::unique_ptr<platform::ProtectionHold> hold_;
  std::set<std::string> kept_records_;
};

// The pages of one conversation: the same route and the same peer.
struct Batch {
  const Resender* resender = nullptr;
  std::vector<Session::Found*> pages;
  std::vector<PageValues> opened;  // the values of each page, their secrets opened
};

// Sends one batch; false when a page of it is left in this run's record.
bool SendBatch(Session& session, Batch& batch, RunOutput* output) {
  std::vector<KeptPage> kept;
  std::vector<ResendPage> pages;
  std::vector<FlightPage> taken;
  for (std::size_t i = 0; i < batch.pages.size(); ++i) {
    const StoredEntry& stored = batch.pages[i]->stored;
    KeptPage page;
    page.pager_id = stored.entry.pager_id;
    page.part = stored.entry.part;
    page.file = stored.file;
    page.entry = stored.entry;
    page.try_number = stored.entry.tries + 1;
    kept.push_back(std::move(page));
    pages.push_back({stored.entry.pager_id, stored.entry.part, batch.opened[i]});
    taken.push_back({stored.file, stored.entry.tries + 1});
  }
  if (pages.empty()) return true;
  session.flight.Take(taken);
  OutboxKeeper keeper(session.outbox, session.flight, std::move(kept), true);
  SendResults results(batch.resender->route, false);
  results.set_keeper(&keeper);
  batch.resender->resend(pages, results);
  results.set_keeper(nullptr);
  for (PageResult& page : results.pages()) output->pages.push_back(std::move(page));
  return keeper.Done();
}

// Sends the entries chosen, the pages of one peer in one conversation, in
// the order of the oldest page of each.
bool SendAll(Session& session, std::vector<Session::Found*>& chosen, const Resenders& resenders,
             std::vector<BadEntry>* bad, RunOutput* output) {
  std::vector<Batch> batches;
  std::map<std::string, std::size_t> by_key;
  for (Session::Found* found : chosen) {
    const StoredEntry& stored = found->stored;
    // The key read once for all of them (the run's hold).
    std::optional<PageValues> opened = Outbox::Opened(stored.entry.values);
    if (!opened) {
      bad->push_back({stored.file, BadEntry::Kind::kCannotBeSent, "its sealed values do not open"});
      continue;
    }
    const Resender* resender = FindResender(resenders, stored.entry.route);
    const std::string key =
        std::string(resender->route) + "\n" + (resender->conversation ? resender->conversation(*opened) : "");
    const auto [at, made] = by_key.emplace(key, batches.size());
    if (made) batches.push_back({resender, {}, {}});
    batches[at->second].pages.push_back(found);
    batches[at->second].opened.push_back(std::move(*opened));
  }
  bool done = true;
  for (Batch& batch : batches) {
    // Stopped by a signal: the batches not begun stay as they were.
    if (platform::StopRequested()) break;
    done = SendBatch(session, batch, output) && done;
  }
  return done;
}

// Leaves out what cannot be sent, reported with the files that are no
// entries; true for the pages left.
bool Sendable(Session& session, const Session::Found& found, const Resenders& resenders, std::vector<BadEntry>* bad) {
  if (found.view.standing == Standing::kBeingSent) return false;
  const std::string why = WhyUnsendable(found.stored.entry, resenders, session.outbox);
  if (why.empty()) return true;
  bad->push_back({found.stored.file, BadEntry::Kind::kCannotBeSent, why});
  return false;
}

// A page whose hours of tries are over leaves the outbox unsent.
bool GivenUp(Session& session, Session::Found& found, int hours, RunOutput* output) {
  const OutboxEntry& entry = found.stored.entry;
  if (Now() - entry.created <= static_cast<int64_t>(hours) * 3600) return false;
  LogGivenUp(entry, hours);
  PageResult page{entry.route, entry.pager_id, entry.part, entry.last, {}};
  page.fate = session.outbox.Remove(found.stored.file, kAtSync) ? Fate::kGivenUp : Fate::kNotRemoved;
  page.entry_file = found.stored.file;
  output->pages.push_back(std::move(page));
  return true;
}

// The files that are no entries, kept as they are and told; the rest goes
// to the listing alone.
std::vector<BadEntry> Told(const std::vector<BadEntry>& bad) {
  std::vector<BadEntry> told;
  for (const BadEntry& entry : bad) {
    if (entry.kind != BadEntry::Kind::kNoEntry) told.push_back(entry);
  }
  return told;
}

}  // namespace

void ReportBadEntries(const std::vector<BadEntry>& bad) {
  const struct {
    BadEntry::Kind kind;
    int msg;
  } kinds[] = {{BadEntry::Kind::kDamaged, MErrOutboxDamaged},
               {BadEntry::Kind::kNewer, MErrOutboxNewer},
               {BadEntry::Kind::kCannotBeSent, MErrOutboxUnsendable}};
  for (const auto& [kind, msg] : kinds) {
    std::vector<std::string> texts = {GetMsg(MErrorTitle), LocalText(msg)};
    std::vector<std::string> files;
    for (const BadEntry& entry : bad) {
      if (entry.kind == kind) files.push_back(entry.why.empty() ? entry.file : entry.file + ": " + entry.why);
    }
    if (files.empty()) continue;
    for (std::size_t i = 0; i < files.size() && i < static_cast<std::size_t>(kReportPageLines); ++i) {
      texts.push_back(files[i]);
    }
    texts.push_back(GetMsg(MOkButton));
    ShowBox(FMSG_WARNING, texts, 1);
    for (const std::string& file : files) SendLog(std::string(GetMsg(MErrorTitle)) + ": " + LocalText(msg) + ": " + file);
  }
}

RunOutput RetryOutbox(RetryScope scope, const Resenders& resenders, const std::string& folder) {
  Session session(folder);
  RunOutput output;
  if (const RunEnd end = session.Open(); end != RunEnd::kDone) {
    if (end == RunEnd::kFileError) output.end = end;
    return output;
  }
  std::vector<BadEntry> bad;
  std::vector<Session::Found> found = session.Look(&bad);
  bad = Told(bad);
  session.Settle(found, &output);
  const int hours = RetryLimitHours();
  std::vector<Session::Found*> chosen;
  for (Session::Found& f : found) {
    if (!Sendable(session, f, resenders, &bad)) continue;
    const OutboxEntry& entry = f.stored.entry;
    const bool unknown = entry.state == EntryState::kUnknown;
    // Its hours are checked before it would go: a page that waited too long
    // is never sent. One of unknown delivery is given up the same way.
    const bool due = !unknown && entry.due <= Now();
    if ((scope == RetryScope::kAll || due || unknown) && GivenUp(session, f, hours, &output)) continue;
    if (scope == RetryScope::kDue && !due) continue;
    chosen.push_back(&f);
  }
  // What cannot go is told before anything goes.
  ReportBadEntries(bad);
  bad.clear();
  const bool done = SendAll(session, chosen, resenders, &bad, &output);
  session.Close(!done);
  ReportBadEntries(bad);
  ReportUndelivered(output.pages);
  return output;
}

RunOutput RetryEntry(const std::string& file, const Resenders& resenders, const std::string& folder) {
  Session session(folder);
  RunOutput output;
  if (const RunEnd end = session.Open(); end != RunEnd::kDone) {
    if (end == RunEnd::kFileError) output.end = end;
    return output;
  }
  std::vector<BadEntry> bad;
  std::vector<Session::Found> found = session.Look(&bad);
  bad.clear();
  session.Settle(found, &output);
  Session::Found* chosen = nullptr;
  for (Session::Found& f : found) {
    if (f.stored.file == file) chosen = &f;
  }
  if (chosen == nullptr) {
    ReportError(MOutboxGone);
  } else if (chosen->view.standing == Standing::kBeingSent) {
    ReportError(MErrOutboxBusy);
  } else if (Sendable(session, *chosen, resenders, &bad)) {
    std::vector<Session::Found*> one = {chosen};
    session.Close(!SendAll(session, one, resenders, &bad, &output));
    ReportBadEntries(bad);
    ReportUndelivered(output.pages);
    return output;
  }
  session.Close(false);
  ReportBadEntries(bad);
  ReportUndelivered(output.pages);
  return output;
}

void RemoveEntry(const std::string& file, const std::string& folder) {
  Session session(folder);
  if (session.Open() != RunEnd::kDone) return;
  std::vector<BadEntry> bad;
  std::vector<Session::Found> found = session.Look(&bad);
  for (const Session::Found& f : found) {
    if (f.stored.file != file) continue;
    if (f.view.standing == Standing::kBeingSent) {
      ReportError(MErrOutboxBusy);
    } else if (!session.outbox.Remove(file)) {
      ReportError(MErrOutboxUnwritable);
    } else {
      SendLog(std::string(kLogTag) + "Removed unsent: " + Name(f.stored.entry));
    }
    session.Close(false);
    return;
  }
  ReportError(MOutboxGone);
  session.Close(false);
}

}  // namespace velqo
