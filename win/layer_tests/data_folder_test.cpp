// The plugin's data folders on Windows: under the user's application data,
// files written whole, listed, read, removed, and one lock per folder. And
// the time of day the world over.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// Points APPDATA at a folder under the temporary path for the length of a test, so the plugin's
// files land there and not among the user's own.
class Win32DataFolderTest : public ::testing::Test {
 protected:
  Win32DataFolderTest() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    appdata_ = std::string(base) + "velqo-appdata-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(appdata_.c_str(), nullptr);
    char old[MAX_PATH];
    // A result of 0 leaves old_ empty, and the destructor then passes null, which removes the
    // variable again.
    if (GetEnvironmentVariableA("APPDATA", old, sizeof old) > 0) old_ = old;
    SetEnvironmentVariableA("APPDATA", appdata_.c_str());
  }
  ~Win32DataFolderTest() override { SetEnvironmentVariableA("APPDATA", old_.empty() ? nullptr : old_.c_str()); }

  std::string Folder() const { return appdata_ + "\\Far\\Plugins\\Velqo\\outbox\\"; }

  std::string appdata_, old_;
};

TEST_F(Win32DataFolderTest, FilesAreWrittenWholeListedReadAndRemoved) {
  std::unique_ptr<DataFolder> folder = UserDataFolders().Open("outbox");
  ASSERT_NE(folder, nullptr);
  // The fixture made only the top folder, so Open must have created the levels below it.
  EXPECT_NE(GetFileAttributesA(Folder().c_str()), INVALID_FILE_ATTRIBUTES);

  std::string first, second;
  ASSERT_TRUE(folder->Create(".page", "one", &first));
  ASSERT_TRUE(folder->Create(".page", "two", &second));
  EXPECT_NE(first, second);
  // The size is tested first because size() - 5 would wrap round for a shorter name.
  EXPECT_TRUE(first.size() > 5 && first.substr(first.size() - 5) == ".page");
  ASSERT_TRUE(folder->Replace(first, "one again"));
  std::string text;
  ASSERT_TRUE(folder->Read(first, 100, &text));
  EXPECT_EQ(text, "one again");
  EXPECT_FALSE(folder->Read(first, 3, &text));  // larger than asked for
  EXPECT_FALSE(folder->Read("..\\escape", 100, &text));

  std::unique_ptr<FolderLock> lock;
  // With true a missing lock file is made, and it shows up in the listing below; with false a
  // missing name gives kMissing, as the next test shows.
  ASSERT_EQ(folder->Lock(".lock", true, &lock), LockResult::kTaken);
  // A folder named like a page must be told apart by its kind.
  ASSERT_TRUE(CreateDirectoryA((Folder() + "sub.page").c_str(), nullptr));
  auto listed = [&] {
    std::vector<FolderName> names;
    EXPECT_TRUE(folder->List(&names));
    std::vector<std::string> seen;
    for (const FolderName& name : names) seen.push_back(name.name + (name.kind == FileKind::kFolder ? "/" : ""));
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  // Both lists are sorted, as the order of the two generated names is not known here.
  std::vector<std::string> expected = {".lock", first, second, "sub.page/"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed(), expected);  // every name, with what it is; nothing being written

  EXPECT_TRUE(folder->Remove(first));
  EXPECT_TRUE(folder->Remove(first));  // gone already
  EXPECT_TRUE(folder->Sync());
  expected = {".lock", second, "sub.page/"};
  EXPECT_EQ(listed(), expected);
}

TEST_F(Win32DataFolderTest, AHeldFileIsLockedFromItsFirstMomentAndWrittenWhereItStands) {
  std::unique_ptr<DataFolder> folder = UserDataFolders().Open("outbox");
  ASSERT_NE(folder, nullptr);
  std::string name;
  std::unique_ptr<HeldFile> held = folder->CreateHeld(".flight-", "header\n", &name);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(name.rfind(".flight-", 0), 0u);
  std::unique_ptr<FolderLock> probe;
  EXPECT_EQ(folder->Lock(name, false, &probe), LockResult::kBusy);  // its maker lives
  // 7 is the length of "header\n", so the record starts right after it.
  ASSERT_TRUE(held->WriteAt(7, "R a.page 2 SEND\n", true));
  // One byte at the same place turns "R" into "r" and leaves the rest of the record standing.
  ASSERT_TRUE(held->WriteAt(7, "r", true));
  std::string text;
  ASSERT_TRUE(folder->Read(name, 100, &text));
  EXPECT_EQ(text, "header\nr a.page 2 SEND\n");
  // Letting go frees the lock but leaves the file, so the probe can take it.
  held.reset();  // its maker is gone
  EXPECT_EQ(folder->Lock(name, false, &probe), LockResult::kTaken);
  EXPECT_TRUE(folder->Remove(name));
  // Windows may keep a deleted file's name until its last handle closes, so the probe goes first.
  probe.reset();
  EXPECT_EQ(folder->Lock(name, false, &probe), LockResult::kMissing);
}

// The lock must keep out a second opener even within the same process.
TEST_F(Win32DataFolderTest, OneHolderOfTheLockAtATime) {
  std::unique_ptr<DataFolder> one = UserDataFolders().Open("outbox");
  std::unique_ptr<DataFolder> two = UserDataFolders().Open("outbox");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  std::unique_ptr<FolderLock> held, other;
  ASSERT_EQ(one->Lock(".lock", true, &held), LockResult::kTaken);
  EXPECT_EQ(two->Lock(".lock", true, &other), LockResult::kBusy);
  held.reset();
  EXPECT_EQ(two->Lock(".lock", true, &other), LockResult::kTaken);
}

TEST(Win32Clock, GivesSecondsSince1970) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int64_t epoch = LocalClock().EpochSeconds();
  // Local time mistaken for UTC would miss by the zone's whole offset, far more than the two
  // seconds allowed.
  EXPECT_LE(now - 2, epoch);
  EXPECT_LE(epoch, now + 2);
}

}  // namespace
}  // namespace velqo::platform::win32
