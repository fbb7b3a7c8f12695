// The outbox on the disk: one file per page beside the settings, a sealed
// secret, entries that are damaged, truncated or newer reported and kept
// while the rest go on, a full disk, the lock of one run at a time, and
// every call of the data folders failing in turn.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outbox/outbox.h"
#include "platform/posix/data_folder_posix.h"
#include "support/fault_platform.h"
#include "support/memory_folders.h"
#include "support/plugin_fixture.h"

namespace velqo::testing {
namespace {

namespace fs = std::filesystem;

OutboxEntry Page(const std::string& id, int64_t created) {
  OutboxEntry entry;
  entry.route = "snpp";
  entry.pager_id = id;
  entry.created = created;
  entry.tries = 1;
  entry.due = created + 60;
  entry.last = {Outcome::kRefusedTemporary, Cause::kServerWords, "PAGE", "450 later"};
  entry.values.Put("pager", id);
  entry.values.Put("password", "Zq9secret", true);
  return entry;
}

// A disk that has no room for what is written.
class FullDisk : public platform::posix::StoreFileOps {
 public:
  ssize_t Write(int, const void*, std::size_t) override { return errno = ENOSPC, -1; }
};

class OutboxStoreTest : public PluginTest {
 protected:
  std::string Folder() const { return user.path() + "/config/velqo/outbox"; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (!fs::exists(Folder())) return names;
    for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<StoredEntry> Load(std::vector<BadEntry>* bad) {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    return outbox.Load(bad);
  }
};

TEST_F(OutboxStoreTest, EachPageIsAFileOfItsOwnBesideTheSettingsWithItsSecretSealed) {
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  ASSERT_TRUE(outbox.Add(Page("1002", 200)));
  ASSERT_TRUE(outbox.Add(Page("1001", 100)));
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  struct stat info {};
  ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const std::string& file : files) {
    EXPECT_TRUE(file.ends_with(".page")) << file;
    ASSERT_EQ(::stat((Folder() + "/" + file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadFile(Folder() + "/" + file);
    EXPECT_EQ(text.find("Zq9secret"), std::string::npos);
    EXPECT_NE(text.find("\nsealed.password="), std::string::npos);
  }

  std::vector<BadEntry> bad;
  const std::vector<StoredEntry> entries = Load(&bad);
  EXPECT_TRUE(bad.empty());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].entry.pager_id, "1001");  // oldest first
  EXPECT_EQ(entries[1].entry.pager_id, "1002");
  EXPECT_EQ(entries[0].entry.values.Get("password"), "Zq9secret");
  EXPECT_EQ(entries[0].entry.last.words, "450 later");

  // Updated in place, then removed.
  StoredEntry first = entries[0];
  first.entry.tries = 2;
  first.entry.state = EntryState::kInFlight;
  EXPECT_TRUE(outbox.Update(first));
  EXPECT_EQ(outbox.Reload(first.file)->state, EntryState::kInFlight);
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_TRUE(outbox.Remove(first.file));
  EXPECT_FALSE(outbox.Reload(first.file).has_value());
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(OutboxStoreTest, DamagedTruncatedAndNewerEntriesAreReportedAndKeptWhileTheRestLoad) {
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  for (const char* id : {"1", "2", "3", "4", "5"}) ASSERT_TRUE(outbox.Add(Page(id, 100)));
  std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 5u);
  const std::string whole = ReadFile(Folder() + "/" + files[1]);
  WriteFile(Folder() + "/" + files[0], "garbage\x01\x02");
  WriteFile(Folder() + "/" + files[1], whole.substr(0, whole.size() / 2));
  std::string newer = ReadFile(Folder() + "/" + files[2]);
  newer.replace(0, std::string("velqo-outbox 1").size(), "velqo-outbox 2");
  WriteFile(Folder() + "/" + files[2], newer);
  // A secret sealed for another user does not open.
  std::string foreign = ReadFile(Folder() + "/" + files[3]);
  const std::size_t sealed = foreign.find("sealed.password=") + std::string("sealed.password=").size();
  foreign[sealed + 60] = foreign[sealed + 60] == '0' ? '1' : '0';
  WriteFile(Folder() + "/" + files[3], foreign);
  // Files that are no entries at all are left alone.
  WriteFile(Folder() + "/notes.txt", "mine");
  WriteFile(Folder() + "/.new-0123456789abcdef", "half written");

  std::map<std::string, std::string> before;
  for (const std::string& file : Files()) before[file] = ReadFile(Folder() + "/" + file);
  std::vector<BadEntry> bad;
  const std::vector<StoredEntry> entries = Load(&bad);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].file, files[4]);
  ASSERT_EQ(bad.size(), 4u);
  std::map<std::string, EntryProblem> problems;
  for (const BadEntry& entry : bad) problems[entry.file] = entry.problem;
  EXPECT_EQ(problems[files[0]], EntryProblem::kDamaged);
  EXPECT_EQ(problems[files[1]], EntryProblem::kDamaged);
  EXPECT_EQ(problems[files[2]], EntryProblem::kNewer);
  EXPECT_EQ(problems[files[3]], EntryProblem::kDamaged);
  // Nothing on the disk changed.
  std::map<std::string, std::string> after;
  for (const std::string& file : Files()) after[file] = ReadFile(Folder() + "/" + file);
  EXPECT_EQ(after, before);
}

TEST_F(OutboxStoreTest, AFullDiskKeepsNothingAndLeavesNothingBehind) {
  FullDisk disk;
  platform::posix::PosixDataFolders full(disk);
  UsePlatform({.folders = &full});
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  EXPECT_FALSE(outbox.Add(Page("1", 100)));
  EXPECT_TRUE(Files().empty());
}

TEST_F(OutboxStoreTest, OneRunAtATimeHoldsTheLock) {
  Outbox first, second;
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  std::unique_ptr<platform::FolderLock> held, other;
  ASSERT_EQ(first.Lock(&held), platform::LockResult::kTaken);
  EXPECT_EQ(second.Lock(&other), platform::LockResult::kBusy);
  EXPECT_EQ(other, nullptr);
  held.reset();
  EXPECT_EQ(second.Lock(&other), platform::LockResult::kTaken);
  // The lock file is none of the entries.
  std::vector<BadEntry> bad;
  EXPECT_TRUE(Load(&bad).empty());
  EXPECT_TRUE(bad.empty());
}

TEST_F(OutboxStoreTest, EveryFolderCallThatFailsKeepsThePageExactlyWhenItSaysSo) {
  MemoryDataFolders memory;
  FaultyPlatform faults({.folders = &memory});
  UsePlatform(faults.services());
  auto run = [&] {
    Outbox outbox;
    bool added = false;
    if (outbox.Open()) {
      added = outbox.Add(Page("new", 300));
      std::vector<BadEntry> bad;
      for (StoredEntry& stored : outbox.Load(&bad)) {
        stored.entry.tries += 1;
        outbox.Update(stored);
      }
    }
    return added;
  };
  ASSERT_TRUE(run());
  const std::vector<std::string> calls = faults.plan.calls();
  for (std::size_t n = 1; n <= calls.size(); ++n) {
    const std::string operation = calls[n - 1];
    if (operation == "epoch" || operation == "protect" || operation == "unprotect") continue;
    SCOPED_TRACE("call #" + std::to_string(n) + ": " + operation);
    memory.folders.clear();
    int seen = 0;
    for (const std::string& call : std::vector<std::string>(calls.begin(), calls.begin() + n)) seen += call == operation;
    faults.plan.FailAt(operation, seen);
    const bool added = run();
    EXPECT_TRUE(faults.plan.fired());
    // The page was kept exactly when Add said so, and once.
    EXPECT_EQ(memory.folders["outbox"].size(), added ? 1u : 0u);
  }
}

}  // namespace
}  // namespace velqo::testing
