// The outbox: the pages that were not delivered and wait to be sent again,
// one file each in an outbox folder, so that a damaged file never costs the
// others. Files are written whole or not at all; a secret value is kept
// sealed with the user's data protection, and opened only to be sent.
// Reached only through the platform's data folders, by the folder's name (the
// user's outbox, or another that keeps the same files by the same rules).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_interface/outbox_place.h"
#include "outbox/outbox_entry.h"
#include "platform/data_folder.h"
#include "platform/data_protection.h"

namespace velqo {

inline constexpr const char kOutboxFolder[] = "outbox";
inline constexpr const char kEntrySuffix[] = ".page";
// The lock of the one run at a time that sends what waits.
inline constexpr const char kOutboxLock[] = ".lock";
// The records of the runs that send pages: ".flight-" and a stem.
inline constexpr const char kFlightPrefix[] = ".flight-";
// The largest entry file read.
inline constexpr std::size_t kMaxEntryFile = 256 * 1024;

// An entry with the file it lives in. Its secret values stay sealed.
struct StoredEntry {
  std::string file;
  OutboxEntry entry;
};

// A name in the outbox folder that is no entry that can be sent.
struct BadEntry {
  enum class Kind {
    kDamaged,      // it cannot be read as an entry
    kNewer,        // of a newer format than this build reads
    kCannotBeSent,  // an entry, but nothing could ever send it as it is: `why`
    kNoEntry,      // no entry file at all (a link, a folder, another name): `why` says what it is
  };
  std::string file;
  Kind kind = Kind::kDamaged;
  std::string why;
};

// What the folder holds, as it is: nothing is changed and no secret opened.
struct OutboxScan {
  std::vector<StoredEntry> entries;  // oldest first, the pages of one send in the order of their ids and parts
  std::vector<BadEntry> bad;         // by name
  std::vector<std::string> flights;  // the records of runs that send or sent pages
};

class Outbox {
 public:
  // By default the folder the host named for the runs (the user's outbox
  // unless it named another).
  explicit Outbox(std::string folder_name = OutboxFolderName()) : folder_name_(std::move(folder_name)) {}

  // The outbox folder, made when missing; false when it can be neither
  // opened nor made.
  bool Open();
  platform::DataFolder* folder() { return folder_.get(); }

  OutboxScan Scan();
  // The entry of one file as it is now; nothing when it is gone or bad.
  std::optional<OutboxEntry> Reload(const std::string& file);

  // Keeps a page as a new entry, its secret values (given open) sealed; the
  // file it went to in `file`. False when it was not stored (no folder, a
  // full disk, a secret that could not be sealed).
  bool Add(const OutboxEntry& entry, std::string* file = nullptr,
           platform::Durable durable = platform::Durable::kNow);
  // The entry with its secret values sealed, as Add keeps it; nothing when
  // one cannot be sealed.
  std::optional<OutboxEntry> Sealed(const OutboxEntry& entry);
  // Writes an entry, its values sealed as Scan and Sealed give them, in
  // place of its file; false when it was not stored.
  bool Update(const StoredEntry& stored, platform::Durable durable = platform::Durable::kNow);
  // False when the file is still there.
  bool Remove(const std::string& file, platform::Durable durable = platform::Durable::kNow);
  // Makes every write and removal made durable at the folder's sync so.
  bool Sync();
  // Only one run at a time sends what the outbox holds.
  platform::LockResult Lock(std::unique_ptr<platform::FolderLock>* lock);

  // The values of an entry with its secrets opened, to send it; nothing
  // when one does not open.
  static std::optional<PageValues> Opened(const PageValues& sealed);
  // The tag of the key that seals now (read once for this outbox).
  const std::string& KeyTag();

 private:
  std::string folder_name_;
  std::unique_ptr<platform::DataFolder> folder_;
  std::optional<std::string> key_tag_;
};

}  // namespace velqo
