/*
 * Runs the history store on temporary folders and compares what it hands back with what lies on
 * the disk. Entries go in and come out as code page 866 bytes, while the list file holds UTF-8,
 * one entry a line with the newest first. Some tests prepare the folder before the store is built,
 * with links, wrong modes or a hand-written list, and then check that Entries and Add leave
 * foreign files alone and report through the note callback.
 */
#include "history_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace velqo::host {
namespace {

TEST(HistoryStoreTest, NamesCannotLeaveTheFolder) {
  for (const char* name : {"id_history", "snpp_history", "a-b.c", "X9"}) EXPECT_TRUE(HistoryStore::ValidName(name));
  for (const char* name : {"", "../id_history", "a/b", ".hidden", "..", "with space", "tab\t", "\xa8\xa4"}) {
    EXPECT_FALSE(HistoryStore::ValidName(name)) << name;
  }
  // Each letter here is allowed by itself, so this name is refused for its length alone.
  EXPECT_FALSE(HistoryStore::ValidName(std::string(65, 'a')));
}

TEST(HistoryStoreTest, KeepsNewestFirstWithoutRepeatsAcrossStores) {
  velqo::testing::TempDir temp;
  // Neither "state" nor "velqo" is made by the test, so the first Add has to create both levels.
  const std::string dir = temp.path() + "/state/velqo";
  {
    // This store is gone before the second one opens, so what the second one lists must have come
    // from the disk.
    HistoryStore store(dir);
    EXPECT_TRUE(store.Entries("id_history").empty());
    EXPECT_TRUE(store.Add("id_history", "1001"));
    EXPECT_TRUE(store.Add("id_history", "\x8f\xe0\xa8\xa2\xa5\xe2"));  // CP866 "Привет"
    // Adding a text again moves it to the front and makes no second copy: three texts added leave
    // two entries.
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
  // The numbers all differ, so none is dropped as a repeat. Five more than the limit are added: 0
  // to 4 fall out and the newest, the limit plus 4, is in front.
  for (std::size_t i = 0; i < HistoryStore::kMaxEntries + 5; ++i) store.Add("cut_history", std::to_string(i));
  const std::vector<std::string> entries = store.Entries("cut_history");
  ASSERT_EQ(entries.size(), HistoryStore::kMaxEntries);
  EXPECT_EQ(entries.front(), std::to_string(HistoryStore::kMaxEntries + 4));
  // Add returns true for a name it ignores, as it does for an empty text. True does not mean that
  // something was kept; false is what a folder that may not be used gives.
  EXPECT_TRUE(store.Add("../escape", "x"));
  EXPECT_FALSE(velqo::testing::FileExists(temp.path() + "/../escape"));
  EXPECT_TRUE(store.Entries("../escape").empty());
}

TEST(HistoryStoreTest, APlantedLinkAtAnyFixedTemporaryNameIsNeverWrittenThrough) {
  velqo::testing::TempDir temp;
  const std::string dir = temp.Make("velqo");
  ::chmod(dir.c_str(), 0700);
  velqo::testing::WriteFile(temp.File("victim"), "keep me");
  for (const char* name : {"/.id_history.new", "/.new", "/id_history.new", "/.id_history"}) {
    // A store that wrote its list under one of these fixed names would follow the link and
    // overwrite the victim file.
    ASSERT_EQ(::symlink(temp.File("victim").c_str(), (dir + name).c_str()), 0) << name;
  }
  HistoryStore store(dir);
  EXPECT_TRUE(store.Add("id_history", "1001"));
  // The second Add replaces a list that is already there, where the first one had to create it.
  EXPECT_TRUE(store.Add("id_history", "1002"));
  EXPECT_EQ(velqo::testing::ReadFile(temp.File("victim")), "keep me");
  EXPECT_EQ(store.Entries("id_history"), (std::vector<std::string>{"1002", "1001"}));
  struct stat info{};
  // lstat looks at the name itself; stat would follow a link and could report a regular file where
  // a link stands.
  ASSERT_EQ(::lstat((dir + "/id_history").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing but the list and the planted links is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // The directory iterator gives names in no set order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".id_history", ".id_history.new", ".new", "id_history",
                                             "id_history.new"}));
}

TEST(HistoryStoreTest, AFolderThatIsNotTheUsersOwnIsNotUsed) {
  // Each case lays out the folder its own way and names the words that the note must hold. The
  // modes are set by chmod after mkdir, because mkdir's own mode is reduced by the umask.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& elsewhere)> make;
    const char* says;
  } cases[] = {
      {"a link to a private folder",
       [](const std::string& dir, const std::string& elsewhere) { ::symlink(elsewhere.c_str(), dir.c_str()); },
       "is a symbolic link"},
      {"open to the group",
       [](const std::string& dir, const std::string&) { ::mkdir(dir.c_str(), 0700), ::chmod(dir.c_str(), 0750); },
       "is open to group or others (mode 0750)"},
      {"open to others",
       [](const std::string& dir, const std::string&) { ::mkdir(dir.c_str(), 0700), ::chmod(dir.c_str(), 0707); },
       "is open to group or others (mode 0707)"},
      {"another user's",
       [](const std::string& dir, const std::string&) {
         ::mkdir(dir.c_str(), 0700);
         if (::chown(dir.c_str(), 65534, 65534) != 0) {
         }
       },
       "belongs to another user"},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;  // only root can give it away
    velqo::testing::TempDir temp;
    const std::string dir = temp.path() + "/velqo";
    const std::string elsewhere = temp.Make("elsewhere");
    ::chmod(elsewhere.c_str(), 0700);
    c.make(dir, elsewhere);
    const std::string list = dir + "/id_history";
    velqo::testing::WriteFile(elsewhere + "/id_history", "planted\n");
    // In the link case this path leads to the list just written in the other folder. In the other
    // cases the list is still missing and is planted in the folder itself.
    if (!velqo::testing::FileExists(list)) velqo::testing::WriteFile(list, "planted\n");
    std::vector<std::string> notes;
    HistoryStore store(dir, [&](const std::string& note) { notes.push_back(note); });
    // The list is there and holds an entry, yet nothing is offered: the folder's state decides,
    // not whether the file can be read.
    EXPECT_TRUE(store.Entries("id_history").empty()) << c.what;
    EXPECT_FALSE(store.Add("id_history", "1001")) << c.what;
    EXPECT_EQ(velqo::testing::ReadFile(list), "planted\n") << c.what;
    EXPECT_EQ(velqo::testing::ReadFile(elsewhere + "/id_history"), "planted\n") << c.what;
    ASSERT_EQ(notes.size(), 1u) << c.what;  // told once
    EXPECT_EQ(notes[0], "the history folder " + dir + " " + c.says + ": no history is kept or offered");
  }
}

TEST(HistoryStoreTest, HandWrittenLinesAreTakenAsEveryOutsideText) {
  velqo::testing::TempDir temp;
  const std::string dir = temp.Make("velqo");
  ::chmod(dir.c_str(), 0700);
  // Each line is converted by itself. The first is UTF-8 after a byte order mark, the second raw
  // code page 866 bytes; taken as one text the file would be no UTF-8 and the first line would
  // come out garbled. The last line holds only a line end and gives no entry.
  velqo::testing::WriteFile(dir + "/mess_history",
                            "\xef\xbb\xbf\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xe2\x82\xac" "5\r\n"
                            "\x8f\xe0\xa8\xa2\xa5\xe2\n\r\n");
  std::vector<std::string> notes;
  HistoryStore store(dir, [&](const std::string& note) { notes.push_back(note); });
  EXPECT_EQ(store.Entries("mess_history"),
            (std::vector<std::string>{"\x8f\xe0\xa8\xa2\xa5\xe2 ?5", "\x8f\xe0\xa8\xa2\xa5\xe2"}));
  EXPECT_EQ(notes, std::vector<std::string>{"the history list " + dir +
                                            "/mess_history: 1 character that code page 866 lacks became \"?\""});
  // A file far longer than any list is not read, and is told of.
  velqo::testing::WriteFile(dir + "/cut_history", std::string(HistoryStore::kMaxFileBytes + 1, 'x'));
  EXPECT_TRUE(store.Entries("cut_history").empty());
  EXPECT_EQ(notes.size(), 2u);
}

TEST(HistoryStoreTest, DefaultFolderFollowsTheStateVariable) {
  const std::string saved_state = getenv("XDG_STATE_HOME");
  setenv("XDG_STATE_HOME", "/somewhere/state", 1);
  EXPECT_EQ(HistoryStore::DefaultDir(), "/somewhere/state/velqo");
  const std::string saved = getenv("HOME");
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "/home/pat", 1);
  EXPECT_EQ(HistoryStore::DefaultDir(), "/home/pat/.local/state/velqo");
  // The environment is shared by the whole process, so both variables are put back for the tests
  // that run later.
  setenv("HOME", saved.c_str(), 1);
  setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
}

}  // namespace
}  // namespace velqo::host
