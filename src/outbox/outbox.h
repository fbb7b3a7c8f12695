// The outbox: the pages that were not delivered and wait to be sent again,
// one file each in the user's outbox folder, so that a damaged file never
// costs the others. Files are written whole or not at all; a secret value is
// kept sealed with the user's data protection. Reached only through the
// platform's data folders.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outbox/outbox_entry.h"
#include "platform/data_folder.h"

namespace velqo {

inline constexpr const char kOutboxFolder[] = "outbox";
inline constexpr const char kEntrySuffix[] = ".page";
// The largest entry file read.
inline constexpr std::size_t kMaxEntryFile = 256 * 1024;

// An entry with the file it lives in.
struct StoredEntry {
  std::string file;
  OutboxEntry entry;
};

// A file of the outbox that is no entry this build can send.
struct BadEntry {
  std::string file;
  EntryProblem problem;  // damaged (or not readable, or its secret does not open), or newer
};

class Outbox {
 public:
  // The outbox folder (the user's, unless the host named another), made
  // when missing; false when it can be neither opened nor made.
  bool Open();

  // Keeps a page as a new entry, the name of its file in `file`; false when
  // it was not stored (no folder, a full disk, a secret that could not be
  // sealed).
  bool Add(const OutboxEntry& entry, std::string* file = nullptr);
  // Every entry, oldest first; the files that are no entries in `bad`.
  // Nothing is changed on the disk.
  std::vector<StoredEntry> Load(std::vector<BadEntry>* bad);
  // The entry of one file as it is now; nothing when it is gone or bad.
  std::optional<OutboxEntry> Reload(const std::string& file);
  // Writes an entry in place of its file; false when it was not stored.
  bool Update(const StoredEntry& stored);
  // False when the file is still there.
  bool Remove(const std::string& file);
  // Only one run at a time sends what the outbox holds.
  platform::LockResult Lock(std::unique_ptr<platform::FolderLock>* lock);

 private:
  std::unique_ptr<platform::DataFolder> folder_;
};

}  // namespace velqo
