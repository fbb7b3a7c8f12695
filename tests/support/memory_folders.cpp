/*
 * Keeps data folders in memory, each a map from file name to content, with switches that imitate a
 * full disk or a lock held by someone else. Open hands out a MemoryFolder that refers to the
 * owner's map, so folders opened under the same name see the same files. Locks are keys of folder
 * and file name in a set of the owner, which makes them exclude each other across such folders.
 * The owner must outlive the folders and locks, since both keep references into it.
 */
#include "support/memory_folders.h"

namespace velqo::testing {
namespace {

class MemoryLock : public platform::HeldFile {
 public:
  MemoryLock(MemoryDataFolders& owner, std::string key, std::map<std::string, std::string>& files, std::string name)
      : owner_(owner), key_(std::move(key)), files_(files), name_(std::move(name)) {
    owner_.locked.insert(key_);
  }
  ~MemoryLock() override { owner_.locked.erase(key_); }
  // Bytes that are there already can be written on a full disk too.
  bool WriteAt(uint64_t offset, const std::string& bytes, bool) override {
    // Looked up at each write, because the file may have been removed while the lock is held; the
    // write then fails.
    const auto found = files_.find(name_);
    if (found == files_.end()) return false;
    std::string& content = found->second;
    // With 6 bytes there, 4 bytes at offset 4 would end at 8, so a full disk refuses them; at
    // offset 2 they end at 6 and go through.
    if (owner_.full && offset + bytes.size() > content.size()) return false;
    // A write that starts past the end leaves zero bytes in the gap.
    if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size());
    content.replace(offset, bytes.size(), bytes);
    return true;
  }

 private:
  MemoryDataFolders& owner_;
  std::string key_;
  std::map<std::string, std::string>& files_;
  std::string name_;
};

class MemoryFolder final : public platform::DataFolder {
 public:
  MemoryFolder(MemoryDataFolders& owner, std::string name, std::map<std::string, std::string>& files)
      : owner_(owner), name_(std::move(name)), files_(files) {}

  bool Create(const std::string& suffix, const std::string& content, std::string* name,
              platform::Durable) override {
    if (owner_.full) return false;
    *name = "m" + std::to_string(owner_.next_name++) + suffix;
    files_[*name] = content;
    return true;
  }
  bool Replace(const std::string& name, const std::string& content, platform::Durable) override {
    if (owner_.full || !platform::UsableFileName(name)) return false;
    files_[name] = content;
    return true;
  }
  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    const auto found = files_.find(name);
    // A file of exactly `limit` bytes is still read; for a larger one `content` is left untouched.
    if (found == files_.end() || found->second.size() > limit) return false;
    *content = found->second;
    return true;
  }
  bool List(std::vector<platform::FolderName>* names) override {
    names->clear();
    for (const auto& [name, content] : files_) names->push_back({name, platform::FileKind::kFile});
    return true;
  }
  bool Remove(const std::string& name, platform::Durable) override {
    // Removing a name that is not there succeeds too.
    files_.erase(name);
    return true;
  }
  bool Sync() override { return true; }
  platform::LockResult Lock(const std::string& name, bool make, std::unique_ptr<platform::FolderLock>* lock) override {
    if (!make && files_.count(name) == 0) return platform::LockResult::kMissing;
    const std::string key = name_ + "/" + name;
    // The busy test comes before the full-disk test, so a held name reports kBusy even when the
    // disk is full.
    if (owner_.held_elsewhere || owner_.locked.count(key) > 0) return platform::LockResult::kBusy;
    // Only a file that would have to be made needs space; an existing one can be locked on a full
    // disk.
    if (make && owner_.full && files_.count(name) == 0) return platform::LockResult::kFailed;
    // emplace leaves the content of an existing file alone and adds an empty file otherwise.
    files_.emplace(name, "");
    *lock = std::make_unique<MemoryLock>(owner_, key, files_, name);
    return platform::LockResult::kTaken;
  }
  std::unique_ptr<platform::HeldFile> CreateHeld(const std::string& prefix, const std::string& content,
                                                 std::string* name) override {
    if (owner_.full) return nullptr;
    *name = prefix + "m" + std::to_string(owner_.next_name++);
    files_[*name] = content;
    // The file is locked from the start, and a later Lock of its name gives kBusy until the
    // returned object is destroyed.
    return std::make_unique<MemoryLock>(owner_, name_ + "/" + *name, files_, *name);
  }

 private:
  MemoryDataFolders& owner_;
  std::string name_;
  std::map<std::string, std::string>& files_;
};

}  // namespace

std::unique_ptr<platform::DataFolder> MemoryDataFolders::Open(const std::string& name) {
  return std::make_unique<MemoryFolder>(*this, name, folders[name]);
}

}  // namespace velqo::testing
