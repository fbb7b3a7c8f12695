#include "outbox/outbox_state.h"

namespace velqo {

void FlightRecords::Read(Outbox& outbox, const std::vector<std::string>& names, const std::string& own) {
  platform::DataFolder* folder = outbox.folder();
  if (folder == nullptr) return;
  for (const std::string& name : names) {
    if (name == own) continue;
    Record record;
    switch (folder->Lock(name, false, &record.lock)) {
      case platform::LockResult::kTaken:
      case platform::LockResult::kMissing: record.alive = false; break;
      case platform::LockResult::kBusy:
      case platform::LockResult::kFailed: record.alive = true; break;
    }
    std::string text;
    if (folder->Read(name, kMaxEntryFile, &text)) {
      for (FlightLine& line : ReadFlightRecord(text)) {
        const std::string file = line.file;
        by_file_[file].push_back({name, std::move(line)});
      }
    }
    records_[name] = std::move(record);
  }
}

bool FlightRecords::Alive(const std::string& name) const {
  const auto found = records_.find(name);
  return found != records_.end() && found->second.alive;
}

std::vector<std::string> FlightRecords::Ended() const {
  std::vector<std::string> ended;
  for (const auto& [name, record] : records_) {
    if (!record.alive) ended.push_back(name);
  }
  return ended;
}

const std::vector<FlightRecords::Found>& FlightRecords::LinesOf(const std::string& file) const {
  static const std::vector<Found> none;
  const auto found = by_file_.find(file);
  return found == by_file_.end() ? none : found->second;
}

namespace {

// The page may have arrived in the try `tries` of the run of `record`: that
// is what it now stands for.
EntryView MayHaveArrived(OutboxEntry entry, const std::string& record, int tries, const std::string& command) {
  entry.state = EntryState::kUnknown;
  entry.flight.clear();
  entry.tries = tries;
  entry.last = {Outcome::kUnknown, Cause::kRunEnded, command, ""};
  return {Standing::kMayHaveArrived, std::move(entry), record};
}

}  // namespace

EntryView Resolve(const StoredEntry& stored, const FlightRecords& records) {
  const OutboxEntry& entry = stored.entry;
  const std::vector<FlightRecords::Found>& lines = records.LinesOf(stored.file);
  if (entry.state == EntryState::kInFlight) {
    // Made in flight by a first send.
    if (entry.flight.empty()) {
      // Kept so by a version that kept no record of how far it got.
      return MayHaveArrived(entry, "", entry.tries, "");
    }
    if (records.Alive(entry.flight)) return {Standing::kBeingSent, entry, ""};
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (line->record == entry.flight && line->line.mark == 'R' && line->line.tries > entry.tries) {
        return MayHaveArrived(entry, entry.flight, line->line.tries, line->line.command);
      }
    }
    OutboxEntry waiting = entry;
    waiting.state = EntryState::kWaiting;
    waiting.flight.clear();
    return {Standing::kNotSent, std::move(waiting), entry.flight};
  }
  // Taken for a try by a run that sends the outbox: its file is as it was
  // before the try until the try's result is written (its tries then reach
  // the try's number).
  for (const FlightRecords::Found& found : lines) {
    if (found.line.tries > entry.tries && records.Alive(found.record)) return {Standing::kBeingSent, entry, ""};
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->line.mark == 'R' && line->line.tries > entry.tries) {
      return MayHaveArrived(entry, line->record, line->line.tries, line->line.command);
    }
  }
  return {Standing::kAsStored, entry, ""};
}

const Resender* FindResender(const Resenders& resenders, const std::string& route) {
  for (const Resender& resender : resenders) {
    if (route == resender.route) return &resender;
  }
  return nullptr;
}

std::string WhyUnsendable(const OutboxEntry& entry, const Resenders& resenders, Outbox& outbox) {
  const Resender* resender = FindResender(resenders, entry.route);
  if (resender == nullptr) return "no route " + entry.route + " in this build";
  if (!entry.key_tag.empty()) {
    const std::string& tag = outbox.KeyTag();
    if (!tag.empty() && tag != "refused" && tag != entry.key_tag) return "sealed with another protection key";
  }
  return resender->unsendable != nullptr ? resender->unsendable(entry.values) : "";
}

}  // namespace velqo
