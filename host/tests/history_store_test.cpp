/*
 * Checks HistoryStore against real folders: which names it takes, the order and limit of its
 * entries, the bytes and permissions on disk, and where its default folder lies. Entries are added
 * through one store and read back through a second on the same folder, so the order is proved to
 * survive on disk. Texts go in and out in code page 866 but lie in the file as UTF-8.
 */
#include "history_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace velqo::host {
namespace {

TEST(HistoryStoreTest, NamesCannotLeaveTheFolder) {
  for (const char* name : {"id_history", "snpp_history", "a-b.c", "X9"}) EXPECT_TRUE(HistoryStore::ValidName(name));
  for (const char* name : {"", "../id_history", "a/b", ".hidden", "..", "with space", "tab\t", "\xa8\xa4"}) {
    EXPECT_FALSE(HistoryStore::ValidName(name)) << name;
  }
  // Each letter is allowed by itself; 65 of them are too many.
  EXPECT_FALSE(HistoryStore::ValidName(std::string(65, 'a')));
}

TEST(HistoryStoreTest, KeepsNewestFirstWithoutRepeatsAcrossStores) {
  velqo::testing::TempDir temp;
  // Neither "state" nor "velqo" is made here, so the store has to create both levels.
  const std::string dir = temp.path() + "/state/velqo";
  {
    HistoryStore store(dir);
    EXPECT_TRUE(store.Entries("id_history").empty());
    EXPECT_TRUE(store.Add("id_history", "1001"));
    EXPECT_TRUE(store.Add("id_history", "\x8f\xe0\xa8\xa2\xa5\xe2"));  // CP866 "Привет"
    // Adding a known text again moves it to the front: "1001" ends up before the word added after
    // it, and is listed once.
    EXPECT_TRUE(store.Add("id_history", "1001"));
    EXPECT_TRUE(store.Add("id_history", ""));  // nothing typed: nothing kept
  }
  HistoryStore again(dir);
  EXPECT_EQ(again.Entries("id_history"), (std::vector<std::string>{"1001", "\x8f\xe0\xa8\xa2\xa5\xe2"}));
  // Kept as UTF-8 for the user to read, private to the user.
  EXPECT_EQ(velqo::testing::ReadFile(dir + "/id_history"), "1001\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n");
  struct stat info{};
  ASSERT_EQ(::stat((dir + "/id_history").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(HistoryStoreTest, KeepsAtMostItsLimitAndIgnoresBadNames) {
  velqo::testing::TempDir temp;
  HistoryStore store(temp.path());
  // The texts run from "0" to kMaxEntries + 4, so the five oldest must drop out and the last one
  // added stands in front.
  for (std::size_t i = 0; i < HistoryStore::kMaxEntries + 5; ++i) store.Add("cut_history", std::to_string(i));
  const std::vector<std::string> entries = store.Entries("cut_history");
  ASSERT_EQ(entries.size(), HistoryStore::kMaxEntries);
  EXPECT_EQ(entries.front(), std::to_string(HistoryStore::kMaxEntries + 4));
  // A refused name is no failure for the caller: Add gives true but writes nothing.
  EXPECT_TRUE(store.Add("../escape", "x"));
  EXPECT_FALSE(velqo::testing::FileExists(temp.path() + "/../escape"));
  EXPECT_TRUE(store.Entries("../escape").empty());
}

TEST(HistoryStoreTest, DefaultFolderFollowsTheStateVariable) {
  // A std::string cannot be built from null, so both variables must be set beforehand; the test
  // program's main does that. They are put back at the end for the tests that follow.
  const std::string saved_state = getenv("XDG_STATE_HOME");
  setenv("XDG_STATE_HOME", "/somewhere/state", 1);
  EXPECT_EQ(HistoryStore::DefaultDir(), "/somewhere/state/velqo");
  const std::string saved = getenv("HOME");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "/home/pat", 1);
  EXPECT_EQ(HistoryStore::DefaultDir(), "/home/pat/.local/state/velqo");
  setenv("HOME", saved.c_str(), 1);
  setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
}

}  // namespace
}  // namespace velqo::host
