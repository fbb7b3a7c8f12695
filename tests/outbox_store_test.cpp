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
#include "support/outbox_pages.h"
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
  // A plain file's bytes; what any other name is.
  std::string Content(const std::string& name) const {
    const fs::file_status status = fs::symlink_status(Folder() + "/" + name);
    if (!fs::is_regular_file(status)) return "kind " + std::to_string(static_cast<int>(status.type()));
    return ReadFile(Folder() + "/" + name);
  }
  std::vector<StoredEntry> Load(std::vector<BadEntry>* bad) {
    Outbox outbox;
    EXPECT_TRUE(outbox.Open());
    OutboxScan scan = outbox.Scan();
    *bad = scan.bad;
    return scan.entries;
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
  const std::vector<StoredEntry> entries = OpenedEntries(outbox, &bad);
  EXPECT_TRUE(bad.empty());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].entry.pager_id, "1001");  // oldest first
  EXPECT_EQ(entries[1].entry.pager_id, "1002");
  EXPECT_EQ(entries[0].entry.values.Get("password"), "Zq9secret");
  EXPECT_EQ(entries[0].entry.last.words, "450 later");
  // The scan itself opens no secret: what it holds is the sealed bytes.
  EXPECT_NE(Load(&bad)[0].entry.values.Get("password"), "Zq9secret");

  // Updated in place (its values as sealed), then removed.
  StoredEntry first = Load(&bad)[0];
  first.entry.tries = 2;
  EXPECT_TRUE(outbox.Update(first));
  EXPECT_EQ(outbox.Reload(first.file)->tries, 2);
  EXPECT_EQ(OpenedEntries(outbox)[0].entry.values.Get("password"), "Zq9secret");
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_TRUE(outbox.Remove(first.file));
  EXPECT_FALSE(outbox.Reload(first.file).has_value());
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(OutboxStoreTest, DamagedTruncatedNewerAndForeignFilesAreToldApartAndKeptWhileTheRestLoad) {
  Outbox outbox;
  ASSERT_TRUE(outbox.Open());
  for (const char* id : {"1", "2", "3", "4", "5"}) ASSERT_TRUE(outbox.Add(Page(id, 100)));
  std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 5u);
  const std::string whole = ReadFile(Folder() + "/" + files[1]);
  WriteFile(Folder() + "/" + files[0], "garbage\x01\x02");
  WriteFile(Folder() + "/" + files[1], whole.substr(0, whole.size() / 2));
  std::string newer = ReadFile(Folder() + "/" + files[2]);
  newer.replace(0, std::string("velqo-outbox 2").size(), "velqo-outbox 3");
  WriteFile(Folder() + "/" + files[2], newer);
  // An entry of the version before, which named no key and no flight, still reads.
  std::string older = ReadFile(Folder() + "/" + files[3]);
  older.replace(0, std::string("velqo-outbox 2").size(), "velqo-outbox 1");
  older.erase(older.find("\nkey="), older.find('\n', older.find("\nkey=") + 1) - older.find("\nkey="));
  WriteFile(Folder() + "/" + files[3], older);
  // Names that are no entries at all: each is told for what it is, and left alone.
  WriteFile(Folder() + "/notes.txt", "mine");
  fs::create_directory(Folder() + "/old.page");
  fs::create_symlink(Folder() + "/" + files[4], Folder() + "/link.page");
  ASSERT_EQ(::mkfifo((Folder() + "/pipe.page").c_str(), 0600), 0);
  // The folder's own files are none of them.
  WriteFile(Folder() + "/.new-0123456789abcdef", "half written");

  std::map<std::string, std::string> before;
  for (const std::string& file : Files()) before[file] = Content(file);
  std::vector<BadEntry> bad;
  const std::vector<StoredEntry> entries = Load(&bad);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file == files[3] ? entries[1].file : entries[0].file, files[4]);
  std::map<std::string, std::pair<BadEntry::Kind, std::string>> problems;
  for (const BadEntry& entry : bad) problems[entry.file] = {entry.kind, entry.why};
  using Kind = BadEntry::Kind;
  EXPECT_EQ(problems, (std::map<std::string, std::pair<Kind, std::string>>{
                          {files[0], {Kind::kDamaged, ""}},
                          {files[1], {Kind::kDamaged, ""}},
                          {files[2], {Kind::kNewer, ""}},
                          {"notes.txt", {Kind::kNoEntry, "not named *.page"}},
                          {"old.page", {Kind::kNoEntry, "a folder"}},
                          {"link.page", {Kind::kNoEntry, "a symbolic link"}},
                          {"pipe.page", {Kind::kNoEntry, "a device, FIFO or socket"}}}));
  // Nothing on the disk changed.
  std::map<std::string, std::string> after;
  for (const std::string& file : Files()) after[file] = Content(file);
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
      for (StoredEntry& stored : outbox.Scan().entries) {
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
