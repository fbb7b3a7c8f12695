#include "support/memory_folders.h"

namespace velqo::testing {
namespace {

class MemoryLock final : public platform::FolderLock {
 public:
  explicit MemoryLock(int& held) : held_(held) { ++held_; }
  ~MemoryLock() override { --held_; }

 private:
  int& held_;
};

class MemoryFolder final : public platform::DataFolder {
 public:
  MemoryFolder(MemoryDataFolders& owner, std::map<std::string, std::string>& files) : owner_(owner), files_(files) {}

  bool Create(const std::string& suffix, const std::string& content, std::string* name) override {
    if (owner_.full) return false;
    *name = "m" + std::to_string(owner_.next_name++) + suffix;
    files_[*name] = content;
    return true;
  }
  bool Replace(const std::string& name, const std::string& content) override {
    if (owner_.full || !platform::UsableFileName(name)) return false;
    files_[name] = content;
    return true;
  }
  bool Read(const std::string& name, std::size_t limit, std::string* content) override {
    const auto found = files_.find(name);
    if (found == files_.end() || found->second.size() > limit) return false;
    *content = found->second;
    return true;
  }
  bool List(std::vector<std::string>* names) override {
    names->clear();
    for (const auto& [name, content] : files_) names->push_back(name);
    return true;
  }
  bool Remove(const std::string& name) override {
    files_.erase(name);
    return true;
  }
  platform::LockResult Lock(std::unique_ptr<platform::FolderLock>* lock) override {
    if (owner_.held_elsewhere || owner_.locks_held > 0) return platform::LockResult::kBusy;
    *lock = std::make_unique<MemoryLock>(owner_.locks_held);
    return platform::LockResult::kTaken;
  }

 private:
  MemoryDataFolders& owner_;
  std::map<std::string, std::string>& files_;
};

}  // namespace

std::unique_ptr<platform::DataFolder> MemoryDataFolders::Open(const std::string& name) {
  return std::make_unique<MemoryFolder>(*this, folders[name]);
}

}  // namespace velqo::testing
