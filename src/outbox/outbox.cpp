/*
 * Stores pages as entry files in one folder and reads them back. Open has to succeed first;
 * without a folder the storing calls fail and Scan comes back empty. Add seals the secret values,
 * encodes the entry and creates its file, while Scan and Reload decode files with the secrets
 * still sealed, and Opened unseals them. Writes and removals take a durability, and those left to
 * the folder's sync are completed by Sync.
 */
#include "outbox/outbox.h"

#include <algorithm>
#include <tuple>

#include "platform/platform.h"

namespace velqo {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a name that is no entry file stands for, in the words of a listing.
std::string WhatItIs(const platform::FolderName& name) {
  switch (name.kind) {
    case platform::FileKind::kLink: return "a symbolic link";
    case platform::FileKind::kFolder: return "a folder";
    case platform::FileKind::kOther: return "a device, FIFO or socket";
    case platform::FileKind::kFile: break;
  }
  return "not named *" + std::string(kEntrySuffix);
}

}  // namespace

bool Outbox::Open() {
  folder_ = platform::Current().folders->Open(folder_name_);
  return folder_ != nullptr;
}

// Kept as an optional, so that an empty tag also counts as read and the protection is asked once.
const std::string& Outbox::KeyTag() {
  if (!key_tag_) key_tag_ = platform::Current().protection->KeyTag();
  return *key_tag_;
}

std::optional<OutboxEntry> Outbox::Sealed(const OutboxEntry& entry) {
  OutboxEntry sealed = entry;
  // The copy keeps every other field; its values are emptied and put back in their order, secrets
  // in sealed form.
  sealed.values = {};
  bool any = false;
  for (const PageValue& value : entry.values.all()) {
    if (!value.secret) {
      sealed.values.Put(value.name, value.text);
      continue;
    }
    const std::optional<std::vector<uint8_t>> bytes = platform::Current().protection->Protect(Bytes(value.text));
    // One secret that cannot be sealed gives up the whole entry, so none is stored in the clear or
    // left out.
    if (!bytes) return std::nullopt;
    sealed.values.Put(value.name, std::string(bytes->begin(), bytes->end()), true);
    any = true;
  }
  // Only a key that can be named is named; a refused or missing one sealed nothing.
  const std::string& tag = KeyTag();
  // An entry without secret values gets an empty tag, whatever tag it came with.
  sealed.key_tag = any && tag != "missing" && tag != "refused" ? tag : "";
  return sealed;
}

// The reverse of Sealed, also all or nothing: one secret that does not open leaves no values, so a
// page is never sent with part of them.
std::optional<PageValues> Outbox::Opened(const PageValues& sealed) {
  PageValues values;
  for (const PageValue& value : sealed.all()) {
    if (!value.secret) {
      values.Put(value.name, value.text);
      continue;
    }
    const std::optional<std::vector<uint8_t>> plain = platform::Current().protection->Unprotect(Bytes(value.text));
    if (!plain) return std::nullopt;
    values.Put(value.name, std::string(plain->begin(), plain->end()), true);
  }
  return values;
}

bool Outbox::Add(const OutboxEntry& entry, std::string* file, platform::Durable durable) {
  if (!folder_) return false;
  const std::optional<OutboxEntry> sealed = Sealed(entry);
  std::string name;
  if (!sealed || !folder_->Create(kEntrySuffix, EncodeEntry(*sealed), &name, durable)) return false;
  // Set only once the file exists; on failure the caller's string is left as it was.
  if (file != nullptr) *file = name;
  return true;
}

// The reason for a failed decode is dropped here; a caller that needs to tell newer from damaged
// gets that from Scan.
std::optional<OutboxEntry> Outbox::Reload(const std::string& file) {
  EntryProblem problem = EntryProblem::kNone;
  std::string text;
  if (!folder_ || !folder_->Read(file, kMaxEntryFile, &text)) return std::nullopt;
  return DecodeEntry(text, &problem);
}

OutboxScan Outbox::Scan() {
  OutboxScan scan;
  std::vector<platform::FolderName> names;
  // A folder that cannot be listed gives the same empty scan as an empty one.
  if (!folder_ || !folder_->List(&names)) return scan;
  for (const platform::FolderName& name : names) {
    // Names with a leading dot are never reported as bad; of these, just regular files with the
    // flight prefix and a usable name are passed on.
    if (name.name[0] == '.') {
      // The folder's own files: the lock, files being written, the records of runs.
      if (name.kind == platform::FileKind::kFile && name.name.rfind(kFlightPrefix, 0) == 0 &&
          platform::UsableOwnFileName(name.name)) {
        scan.flights.push_back(name.name);
      }
      continue;
    }
    // The kind is tested before anything is read, so a link or folder is not opened even when its
    // name ends in ".page".
    if (name.kind != platform::FileKind::kFile || !EndsWith(name.name, kEntrySuffix) ||
        !platform::UsableFileName(name.name)) {
      scan.bad.push_back({name.name, BadEntry::Kind::kNoEntry, WhatItIs(name)});
      continue;
    }
    std::string text;
    // Starts as damaged, because a file that fails to read never reaches DecodeEntry and has to be
    // listed as damaged too.
    EntryProblem problem = EntryProblem::kDamaged;
    std::optional<OutboxEntry> entry;
    if (folder_->Read(name.name, kMaxEntryFile, &text)) entry = DecodeEntry(text, &problem);
    if (!entry) {
      scan.bad.push_back(
          {name.name, problem == EntryProblem::kNewer ? BadEntry::Kind::kNewer : BadEntry::Kind::kDamaged, ""});
      continue;
    }
    scan.entries.push_back({name.name, std::move(*entry)});
  }
  // The file name comes last as the tie-breaker: two entries equal in time, pager and part still
  // have a fixed order, since names in a folder are unique.
  std::sort(scan.entries.begin(), scan.entries.end(), [](const StoredEntry& a, const StoredEntry& b) {
    return std::tie(a.entry.created, a.entry.pager_id, a.entry.part, a.file) <
           std::tie(b.entry.created, b.entry.pager_id, b.entry.part, b.file);
  });
  std::sort(scan.bad.begin(), scan.bad.end(), [](const BadEntry& a, const BadEntry& b) { return a.file < b.file; });
  std::sort(scan.flights.begin(), scan.flights.end());
  return scan;
}

// Encodes the values as they are, without sealing. An entry whose secrets were opened must not be
// passed in, or they would be written in the clear.
bool Outbox::Update(const StoredEntry& stored, platform::Durable durable) {
  return folder_ && folder_->Replace(stored.file, EncodeEntry(stored.entry), durable);
}

bool Outbox::Remove(const std::string& file, platform::Durable durable) {
  return folder_ && folder_->Remove(file, durable);
}

bool Outbox::Sync() { return folder_ && folder_->Sync(); }

platform::LockResult Outbox::Lock(std::unique_ptr<platform::FolderLock>* lock) {
  if (!folder_) return platform::LockResult::kFailed;
  return folder_->Lock(kOutboxLock, true, lock);
}

}  // namespace velqo
