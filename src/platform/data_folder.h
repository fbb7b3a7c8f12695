// Folders of small files that the plugin keeps for the user (the outbox).
// Every file is written whole or not at all, so a crash or a full disk never
// leaves half of one; a lock lets one run at a time work on a folder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velqo::platform {

// Held while it lives; released when it goes, or when the process ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

enum class LockResult {
  kTaken,   // the lock is ours
  kBusy,    // another run holds it
  kFailed,  // it could not be taken at all
};

class DataFolder {
 public:
  virtual ~DataFolder() = default;
  // Writes `content` as a new file whose name this call makes up (a unique
  // stem, then `suffix`), never in place of another file; the name in `name`.
  // False when it was not stored: nothing new is left behind.
  virtual bool Create(const std::string& suffix, const std::string& content, std::string* name) = 0;
  // Writes `content` in place of the file `name`, or as a new file of that
  // name. False when it was not stored: the old file, if any, is unchanged.
  virtual bool Replace(const std::string& name, const std::string& content) = 0;
  // Reads the plain file `name` when it holds at most `limit` bytes. False
  // when it is missing, not a plain file, larger or unreadable.
  virtual bool Read(const std::string& name, std::size_t limit, std::string* content) = 0;
  // The names of the plain files, leaving out those that start with "."
  // (files being written, the lock). False when the folder cannot be listed.
  virtual bool List(std::vector<std::string>* names) = 0;
  // Removes the file; true when it is gone, also when it was not there.
  virtual bool Remove(const std::string& name) = 0;
  // Takes the folder's lock without waiting.
  virtual LockResult Lock(std::unique_ptr<FolderLock>* lock) = 0;
};

class DataFolders {
 public:
  virtual ~DataFolders() = default;
  // The folder `name` of the plugin's data for this user, made with its
  // parents when missing. Null when it can be neither opened nor made.
  virtual std::unique_ptr<DataFolder> Open(const std::string& name) = 0;
};

// A name that a folder's files may carry: letters, digits, "-", "_" and "."
// (not first), at most 100 of them. Every implementation refuses others, so
// no name reaches outside its folder.
bool UsableFileName(const std::string& name);

}  // namespace velqo::platform
