// Folders of small files that the plugin keeps for the user (the outbox).
// Every file is written whole or not at all, so a crash or a full disk never
// leaves half of one; a lock lets one run at a time work on a folder, and a
// file of a run's own, held open and locked, shows that the run is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velqo::platform {

// Held while it lives; released when it goes, or when the process ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// A file of the folder held open and locked while it lives (the system
// releases the lock when the process ends however it ends). Its bytes can be
// written where they stand, which needs no room on the disk for bytes that
// are there already and no right to change the folder.
class HeldFile : public FolderLock {
 public:
  // Writes `bytes` at `offset`; synced to the disk when `sync`. False when
  // not all of them went.
  virtual bool WriteAt(uint64_t offset, const std::string& bytes, bool sync) = 0;
};

enum class LockResult {
  kTaken,    // the lock is ours
  kBusy,     // another run holds it
  kFailed,   // it could not be taken at all
  kMissing,  // there is no such file (only when it is not to be made)
};

// What a name of the folder is, as the folder holds it (links not followed).
enum class FileKind { kFile, kLink, kFolder, kOther };

struct FolderName {
  std::string name;
  FileKind kind = FileKind::kFile;
};

// When a write or a removal is made durable: before the call returns, or at
// the folder's next Sync (many files at the cost of one).
enum class Durable { kNow, kAtSync };

class DataFolder {
 public:
  virtual ~DataFolder() = default;
  // Writes `content` as a new file whose name this call makes up (a unique
  // stem, then `suffix`), never in place of another file; the name in `name`.
  // False when it was not stored: nothing new is left behind.
  virtual bool Create(const std::string& suffix, const std::string& content, std::string* name,
                      Durable durable = Durable::kNow) = 0;
  // Writes `content` in place of the file `name`, or as a new file of that
  // name. False when it was not stored: the old file, if any, is unchanged.
  virtual bool Replace(const std::string& name, const std::string& content, Durable durable = Durable::kNow) = 0;
  // Reads the plain file `name` when it holds at most `limit` bytes. False
  // when it is missing, not a plain file, larger or unreadable.
  virtual bool Read(const std::string& name, std::size_t limit, std::string* content) = 0;
  // Every name in the folder, those that start with "." too (files being
  // written, locks), with what each is. False when the folder cannot be listed.
  virtual bool List(std::vector<FolderName>* names) = 0;
  // Removes the file; true when it is gone, also when it was not there.
  virtual bool Remove(const std::string& name, Durable durable = Durable::kNow) = 0;
  // Makes every write and removal made with Durable::kAtSync durable. False
  // when that failed.
  virtual bool Sync() = 0;
  // Takes the lock of the file `name` (a name that starts with "."), without
  // waiting; the file is made when `make` and it is missing. A link is never
  // followed.
  virtual LockResult Lock(const std::string& name, bool make, std::unique_ptr<FolderLock>* lock) = 0;
  // Makes a new file `prefix` + a unique stem, locked and holding `content`
  // from the moment its name appears, so that nobody finds it unlocked while
  // its maker lives. Null when it could not be made.
  virtual std::unique_ptr<HeldFile> CreateHeld(const std::string& prefix, const std::string& content,
                                               std::string* name) = 0;
};

class DataFolders {
 public:
  virtual ~DataFolders() = default;
  // The folder `name` of the plugin's data for this user, made with its
  // parents when missing. Null when it can be neither opened nor made (a
  // folder that is a link is not opened).
  virtual std::unique_ptr<DataFolder> Open(const std::string& name) = 0;
};

// A name that a folder's files may carry: letters, digits, "-", "_" and "."
// (not first), at most 100 of them. Every implementation refuses others, so
// no name reaches outside its folder.
bool UsableFileName(const std::string& name);
// The same for the folder's own files: "." and then a usable name.
bool UsableOwnFileName(const std::string& name);

}  // namespace velqo::platform
