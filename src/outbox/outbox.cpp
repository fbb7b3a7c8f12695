#include "outbox/outbox.h"

#include <algorithm>
#include <tuple>

#include "host_interface/outbox_place.h"
#include "platform/platform.h"

namespace velqo {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The entry with each secret value sealed; nothing when one cannot be.
std::optional<OutboxEntry> Sealed(const OutboxEntry& entry) {
  OutboxEntry sealed = entry;
  sealed.values = {};
  for (const PageValue& value : entry.values.all()) {
    if (!value.secret) {
      sealed.values.Put(value.name, value.text);
      continue;
    }
    const std::optional<std::vector<uint8_t>> bytes = platform::Current().protection->Protect(Bytes(value.text));
    if (!bytes) return std::nullopt;
    sealed.values.Put(value.name, std::string(bytes->begin(), bytes->end()), true);
  }
  return sealed;
}

// The entry with each secret value opened; nothing when one does not open.
std::optional<OutboxEntry> Opened(OutboxEntry entry) {
  PageValues values;
  for (const PageValue& value : entry.values.all()) {
    if (!value.secret) {
      values.Put(value.name, value.text);
      continue;
    }
    const std::optional<std::vector<uint8_t>> plain = platform::Current().protection->Unprotect(Bytes(value.text));
    if (!plain) return std::nullopt;
    values.Put(value.name, std::string(plain->begin(), plain->end()), true);
  }
  entry.values = std::move(values);
  return entry;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool Outbox::Open() {
  folder_ = platform::Current().folders->Open(OutboxFolderName());
  return folder_ != nullptr;
}

bool Outbox::Add(const OutboxEntry& entry, std::string* file) {
  const std::optional<OutboxEntry> sealed = Sealed(entry);
  std::string name;
  if (!folder_ || !sealed || !folder_->Create(kEntrySuffix, EncodeEntry(*sealed), &name)) return false;
  if (file != nullptr) *file = name;
  return true;
}

std::optional<OutboxEntry> Outbox::Reload(const std::string& file) {
  EntryProblem problem = EntryProblem::kNone;
  std::string text;
  if (!folder_ || !folder_->Read(file, kMaxEntryFile, &text)) return std::nullopt;
  std::optional<OutboxEntry> entry = DecodeEntry(text, &problem);
  if (!entry) return std::nullopt;
  return Opened(std::move(*entry));
}

std::vector<StoredEntry> Outbox::Load(std::vector<BadEntry>* bad) {
  bad->clear();
  std::vector<StoredEntry> entries;
  std::vector<std::string> files;
  if (!folder_ || !folder_->List(&files)) return entries;
  for (const std::string& file : files) {
    if (!EndsWith(file, kEntrySuffix)) continue;
    std::string text;
    EntryProblem problem = EntryProblem::kDamaged;
    std::optional<OutboxEntry> entry;
    if (folder_->Read(file, kMaxEntryFile, &text)) entry = DecodeEntry(text, &problem);
    if (entry) entry = Opened(std::move(*entry));
    if (!entry) {
      bad->push_back({file, problem == EntryProblem::kNewer ? problem : EntryProblem::kDamaged});
      continue;
    }
    entries.push_back({file, std::move(*entry)});
  }
  // Oldest first; the pages of one send in the order of their ids and parts.
  std::sort(entries.begin(), entries.end(), [](const StoredEntry& a, const StoredEntry& b) {
    return std::tie(a.entry.created, a.entry.pager_id, a.entry.part, a.file) <
           std::tie(b.entry.created, b.entry.pager_id, b.entry.part, b.file);
  });
  std::sort(bad->begin(), bad->end(), [](const BadEntry& a, const BadEntry& b) { return a.file < b.file; });
  return entries;
}

bool Outbox::Update(const StoredEntry& stored) {
  const std::optional<OutboxEntry> sealed = Sealed(stored.entry);
  return folder_ && sealed && folder_->Replace(stored.file, EncodeEntry(*sealed));
}

bool Outbox::Remove(const std::string& file) { return folder_ && folder_->Remove(file); }

platform::LockResult Outbox::Lock(std::unique_ptr<platform::FolderLock>* lock) {
  if (!folder_) return platform::LockResult::kFailed;
  return folder_->Lock(lock);
}

}  // namespace velqo
