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

class Win32DataFolderTest : public ::testing::Test {
 protected:
  Win32DataFolderTest() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    appdata_ = std::string(base) + "velqo-appdata-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(appdata_.c_str(), nullptr);
    char old[MAX_PATH];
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
  EXPECT_NE(GetFileAttributesA(Folder().c_str()), INVALID_FILE_ATTRIBUTES);

  std::string first, second;
  ASSERT_TRUE(folder->Create(".page", "one", &first));
  ASSERT_TRUE(folder->Create(".page", "two", &second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.size() > 5 && first.substr(first.size() - 5) == ".page");
  ASSERT_TRUE(folder->Replace(first, "one again"));
  std::string text;
  ASSERT_TRUE(folder->Read(first, 100, &text));
  EXPECT_EQ(text, "one again");
  EXPECT_FALSE(folder->Read(first, 3, &text));  // larger than asked for
  EXPECT_FALSE(folder->Read("..\\escape", 100, &text));

  std::unique_ptr<FolderLock> lock;
  ASSERT_EQ(folder->Lock(&lock), LockResult::kTaken);
  std::vector<std::string> names;
  ASSERT_TRUE(folder->List(&names));
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);  // neither the lock nor any file being written

  EXPECT_TRUE(folder->Remove(first));
  EXPECT_TRUE(folder->Remove(first));  // gone already
  ASSERT_TRUE(folder->List(&names));
  EXPECT_EQ(names, std::vector<std::string>{second});
}

TEST_F(Win32DataFolderTest, OneHolderOfTheLockAtATime) {
  std::unique_ptr<DataFolder> one = UserDataFolders().Open("outbox");
  std::unique_ptr<DataFolder> two = UserDataFolders().Open("outbox");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  std::unique_ptr<FolderLock> held, other;
  ASSERT_EQ(one->Lock(&held), LockResult::kTaken);
  EXPECT_EQ(two->Lock(&other), LockResult::kBusy);
  held.reset();
  EXPECT_EQ(two->Lock(&other), LockResult::kTaken);
}

TEST(Win32Clock, GivesSecondsSince1970) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const int64_t epoch = LocalClock().EpochSeconds();
  EXPECT_LE(now - 2, epoch);
  EXPECT_LE(epoch, now + 2);
}

}  // namespace
}  // namespace velqo::platform::win32
