// The POSIX settings store: its file format, its names, and writes that keep
// the old value whatever goes wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/settings_store_posix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace velqo::testing {
namespace {

using namespace platform;
using namespace platform::posix;
using Bytes = std::vector<uint8_t>;

// B and S copy byte for byte and add no terminating zero, which is what sets B apart from Z.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }
// The bytes of a text value: the literal with its terminating zero.
template <std::size_t N>
Bytes Z(const char (&text)[N]) {
  // N counts the terminating zero and any zeros inside the literal, so Z("a\0b") gives four bytes
  // where a conversion through a C string would stop after one.
  return Bytes(text, text + N);
}

// Fails the chosen file operation of a write: the Nth write (ENOSPC, a full
// disk), the Nth sync, or the rename.
class FaultyOps : public StoreFileOps {
 public:
  // The counter goes up before the comparison, so 1 means the first call and the default 0 never
  // matches. Halving each request means that two or more bytes always take several calls, which
  // lets a case fail in the middle of a value.
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (++writes == fail_write_at) return errno = ENOSPC, -1;
    // A short write first, to show that the rest is still written.
    return StoreFileOps::Write(fd, data, size > 1 ? size / 2 : size);
  }
  // One counter serves both kinds of sync in a write: the first call is for the file, the second
  // for its folder.
  int Sync(int fd) override {
    if (++syncs == fail_sync_at) return errno = EIO, -1;
    return StoreFileOps::Sync(fd);
  }
  // Failing here leaves a finished new file that never took the value's name, so the store has to
  // clean it up.
  int Rename(int dir, const char* from, const char* to) override {
    if (fail_rename) return errno = EACCES, -1;
    return StoreFileOps::Rename(dir, from, to);
  }
  int fail_write_at = 0, fail_sync_at = 0, writes = 0, syncs = 0;
  bool fail_rename = false;
};

// As the store finds its folder through XDG_CONFIG_HOME, each test works in its own temporary
// directory. The directory is declared first because the variable's value is built from it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string Root() const { return dir.path() + "/config/velqo"; }
  std::string KeyFolder() const { return Root() + "/Software/Far/Plugins/Velqo"; }
  // Backslashes separate the levels and the last one adds none, so this key is the folder that
  // KeyFolder() names.
  std::unique_ptr<RegistryKey> Key(Registry& store) { return store.CreateKey("Software\\Far\\Plugins\\Velqo\\", RegAccess::kFull); }
  static bool Set(RegistryKey& key, const std::string& name, uint32_t type, const Bytes& data) {
    return key.SetValue(name, type, data.data(), static_cast<uint32_t>(data.size()));
  }
  // Directory order is unspecified, so the names are sorted before they are compared. Hidden files
  // are listed too, which lets a leftover temporary file show up.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path() + "/config"};
  FileSettingsStore store;
};

// The bytes decide the form. Text types whose data ends in a zero are quoted without that zero,
// and the others are written as hex. So "MyIsp" with its zero is quoted, while "no zero" without
// one becomes hex and comes back without gaining a zero. Inside quotes, control bytes, quotes and
// backslashes are escaped, but bytes from 0x80 up stay as they are. A type without a name is
// written as its number.
TEST(SettingsFormatTest, ValuesSurviveTheirFileForm) {
  struct Case {
    uint32_t type;
    Bytes data;
    std::string file;
  } cases[] = {
      {kRegSz, Z("MyIsp"), "REG_SZ \"MyIsp\"\n"},
      {kRegSz, Z(""), "REG_SZ \"\"\n"},
      {kRegExpandSz, Z("%HOME%\\x"), "REG_EXPAND_SZ \"%HOME%\\\\x\"\n"},
      {kRegSz, Z("say \"hi\"\r\n\x7F"), "REG_SZ \"say \\\"hi\\\"\\x0D\\x0A\\x7F\"\n"},
      {kRegSz, Z("\x8F\xE0\xA8\xA2\xA5\xE2"), "REG_SZ \"\x8F\xE0\xA8\xA2\xA5\xE2\"\n"},
      {kRegSz, Z("a\0b"), "REG_SZ \"a\\x00b\"\n"},
      {kRegSz, B("no zero"), "REG_SZ hex:6e6f207a65726f\n"},
      {kRegSz, Bytes{}, "REG_SZ hex:\n"},
      {kRegBinary, Bytes{0x00, 0xFF, 0x10}, "REG_BINARY hex:00ff10\n"},
      {kRegDword, Bytes{1, 0, 0, 0}, "REG_DWORD hex:01000000\n"},
      {kRegNone, Bytes{}, "REG_NONE hex:\n"},
      {7, B(std::string("a\0\0", 3)), "7 hex:610000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(S(EncodeValue(c.type, c.data)), c.file);
    // No case uses type 99, so a decoder that left the type unset would be noticed.
    uint32_t type = 99;
    Bytes data;
    ASSERT_TRUE(DecodeValue(B(c.file), &type, &data));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
}

// Reading is looser than writing: these forms are accepted although EncodeValue would not produce
// them. Quotes always bring back a terminating zero, so "abc" under REG_BINARY is four bytes.
TEST(SettingsFormatTest, HandWrittenFormsAreRead) {
  struct Case {
    std::string file;
    uint32_t type;
    std::string data;
  } cases[] = {
      {"REG_SZ \"My Isp\"", kRegSz, std::string("My Isp\0", 7)},          // no line end
      {"REG_SZ   \"x\"\r\n", kRegSz, std::string("x\0", 2)},               // blanks, CR LF
      {"REG_BINARY hex:0A0b", kRegBinary, "\x0A\x0B"},                      // either case
      {"REG_BINARY \"abc\"\n", kRegBinary, std::string("abc\0", 4)},        // quoted, any type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    uint32_t type = 99;
    Bytes data;
    ASSERT_TRUE(DecodeValue(B(c.file), &type, &data));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(S(data), c.data);
  }
}

// A refusal still reports the type when the line names a known one, and kRegNone otherwise.
// 4294967296 is one more than a uint32_t can hold, so it must not wrap round to type 0 and be
// accepted. One line end is allowed after the value, but a second one or a trailing blank is not.
TEST(SettingsFormatTest, DamagedFilesAreRefused) {
  struct Case {
    std::string file;
    uint32_t type;  // the type the line still names
  } cases[] = {
      {"", kRegNone},
      {"REG_TEXT \"x\"", kRegNone},
      {"4294967296 hex:", kRegNone},
      {"REG_SZ", kRegSz},
      {"REG_SZ x", kRegSz},
      {"REG_SZ \"open", kRegSz},
      {"REG_SZ \"a\"b\"", kRegSz},
      {"REG_SZ \"a\" ", kRegSz},
      {"REG_SZ \"bad \\q\"", kRegSz},
      {"REG_SZ \"cut \\x4\"", kRegSz},
      {"REG_BINARY hex:abc", kRegBinary},
      {"REG_BINARY hex:zz", kRegBinary},
      {"REG_BINARY hex:00\n\n", kRegBinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    uint32_t type = 99;
    // Starting with a byte in place shows that a refusal empties the output.
    Bytes data{1};
    EXPECT_FALSE(DecodeValue(B(c.file), &type, &data));
    EXPECT_EQ(type, c.type);
    EXPECT_TRUE(data.empty());
  }
}

// Only a leading dot is encoded, which is enough to rule out "." and ".." and hidden names while
// "v1.2" stays readable. The empty name is stored as "@", so a real "@" has to become "%40", and
// "%" itself becomes "%25", or two names could share one file.
TEST(SettingsFormatTest, NamesCannotLeaveTheirFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"ras_entry", "ras_entry"}, {"Velqo", "Velqo"},   {"", "@"},           {".", "%2E"},
      {"..", "%2E."},            {".hidden", "%2Ehidden"}, {"a/b", "a%2Fb"}, {"x y%", "x%20y%25"},
      {"v1.2", "v1.2"},          {"@", "%40"},          {std::string("\x8F\0", 2), "%8F%00"},
  };
  for (const auto& [name, stored] : cases) EXPECT_EQ(StoredName(name), stored) << name;
}

TEST_F(SettingsStoreTest, KeyFoldersAreMadeOnFirstUseWithOwnerOnlyModes) {
  // With the umask cleared, the modes seen below are those the store asks for, not ones the
  // environment narrowed. The umask belongs to the whole process, so it is put back at once.
  const mode_t old_umask = umask(0);
  auto key = Key(store);
  umask(old_umask);
  ASSERT_NE(key, nullptr);
  for (const std::string& folder : {Root(), Root() + "/Software", KeyFolder()}) {
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }
  EXPECT_TRUE(FilesIn(KeyFolder()).empty());
  uint32_t type = 0, size = 0;
  EXPECT_FALSE(key->QueryValue("ras_entry", &type, &size));
}

TEST_F(SettingsStoreTest, ValuesAreStoredAsReadableFilesAndReplaced) {
  auto key = Key(store);
  ASSERT_NE(key, nullptr);
  const mode_t old_umask = umask(0);
  EXPECT_TRUE(Set(*key, "ras_entry", kRegSz, Z("MyIsp")));
  umask(old_umask);
  EXPECT_EQ(ReadFile(KeyFolder() + "/ras_entry"), "REG_SZ \"MyIsp\"\n");
  struct stat info {};
  ASSERT_EQ(stat((KeyFolder() + "/ras_entry").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  EXPECT_TRUE(Set(*key, "ras_entry", kRegBinary, Bytes{1, 2}));
  uint32_t type = 0, size = 0;
  ASSERT_TRUE(key->QueryValue("ras_entry", &type, &size));
  EXPECT_EQ(type, kRegBinary);
  // The size is that of the decoded data, not of the text in the file.
  EXPECT_EQ(size, 2u);
  Bytes data;
  ASSERT_TRUE(key->ReadValue("ras_entry", &type, &data));
  EXPECT_EQ(data, (Bytes{1, 2}));
  EXPECT_EQ(FilesIn(KeyFolder()), std::vector<std::string>{"ras_entry"});  // nothing left over

  // A second opening of the key finds it; a person's edit is read.
  WriteFile(KeyFolder() + "/ras_login", "REG_SZ \"typed by hand\"\n");
  auto again = Key(store);
  ASSERT_TRUE(again->ReadValue("ras_login", &type, &data));
  EXPECT_EQ(S(data), std::string("typed by hand\0", 14));
}

TEST_F(SettingsStoreTest, DamagedOrOversizedValuesExistButCannotBeRead) {
  auto key = Key(store);
  WriteFile(KeyFolder() + "/damaged", "REG_BINARY hex:0");
  // The 15 characters in front of the digits take the file past kMaxValueFile.
  WriteFile(KeyFolder() + "/huge", "REG_BINARY hex:" + std::string(kMaxValueFile, '0'));
  for (const char* name : {"damaged", "huge"}) {
    SCOPED_TRACE(name);
    uint32_t type = 99, size = 99;
    // A value that cannot be decoded still counts as present, with size 0, so a caller can tell it
    // from one that was never set.
    EXPECT_TRUE(key->QueryValue(name, &type, &size));
    EXPECT_EQ(size, 0u);
    Bytes data;
    EXPECT_FALSE(key->ReadValue(name, &type, &data));
  }
}

TEST_F(SettingsStoreTest, KeyPathsStayInsideTheConfigFolder) {
  // Only the backslash separates levels, and each level is encoded by itself. This path makes
  // three nested folders, while the slashes of the next one are encoded into a single name.
  ASSERT_NE(store.CreateKey("..\\..\\escape\\", RegAccess::kFull), nullptr);
  ASSERT_NE(store.CreateKey("a/../../b", RegAccess::kFull), nullptr);
  EXPECT_FALSE(FileExists(dir.path() + "/escape"));
  EXPECT_TRUE(FileExists(Root() + "/%2E./%2E./escape"));
  EXPECT_TRUE(FileExists(Root() + "/a%2F..%2F..%2Fb"));

  auto key = store.CreateKey("", RegAccess::kFull);  // the root itself
  ASSERT_NE(key, nullptr);
  // Value names go through the same encoding, so the slash cannot lead out of the root.
  EXPECT_TRUE(Set(*key, "../outside", kRegSz, Z("x")));
  EXPECT_FALSE(FileExists(dir.path() + "/config/outside"));
  EXPECT_TRUE(FileExists(Root() + "/%2E.%2Foutside"));
}

TEST_F(SettingsStoreTest, LinksInTheKeyPathAreNotFollowed) {
  const std::string elsewhere = dir.Make("elsewhere");
  std::filesystem::create_directories(Root());
  // The link stands at the first level below the root. Following it would create Far and the rest
  // inside the other folder.
  std::filesystem::create_directory_symlink(elsewhere, Root() + "/Software");
  EXPECT_EQ(Key(store), nullptr);
  EXPECT_TRUE(FilesIn(elsewhere).empty());
}

TEST_F(SettingsStoreTest, NoHomeMeansNoStore) {
  // This overrides the fixture's variable, and the store made earlier must notice it, falling back
  // to .config under HOME.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  ScopedEnv home("HOME", dir.path() + "/home");
  ASSERT_NE(Key(store), nullptr);
  EXPECT_TRUE(FileExists(dir.path() + "/home/.config/velqo/Software/Far/Plugins/Velqo"));

  WriteFile(dir.path() + "/home/.config/velqo2", "");
  ScopedEnv file_as_root("XDG_CONFIG_HOME", dir.path() + "/home/.config/velqo2");
  WriteFile(dir.path() + "/home/.config/velqo2/velqo", "");  // cannot be made: its parent is a file
  EXPECT_EQ(Key(store), nullptr);
}

// The new value is written to another file and takes the old name only by the rename. Failures up
// to the rename therefore leave "Old" in place. The folder sync comes after it, so a false result
// there goes with a value that has already changed.
TEST_F(SettingsStoreTest, AFailingWriteKeepsTheOldValue) {
  struct Case {
    const char* what;
    int fail_write_at, fail_sync_at;
    bool fail_rename;
    bool replaced;  // the new value is in place even though the write reports failure
  } cases[] = {
      {"disk full at once", 1, 0, false, false},
      {"disk full midway", 3, 0, false, false},
      {"file sync fails", 0, 1, false, false},
      {"rename fails", 0, 0, true, false},
      {"folder sync fails", 0, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Each round starts again from "Old" through an unfaulted store, since the folder sync case
      // leaves the new value behind.
      auto plain = Key(store);
      ASSERT_TRUE(Set(*plain, "ras_entry", kRegSz, Z("Old")));
    }
    // Fresh counters for each case keep the call numbers in the table true. The object is declared
    // before the store that works through it, so it is destroyed later.
    FaultyOps ops;
    ops.fail_write_at = c.fail_write_at;
    ops.fail_sync_at = c.fail_sync_at;
    ops.fail_rename = c.fail_rename;
    FileSettingsStore faulty(ops);
    auto key = Key(faulty);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(Set(*key, "ras_entry", kRegSz, Z("A much longer new value")));
    EXPECT_EQ(ReadFile(KeyFolder() + "/ras_entry"),
              c.replaced ? "REG_SZ \"A much longer new value\"\n" : "REG_SZ \"Old\"\n");
    // A failed write must remove its temporary file too.
    EXPECT_EQ(FilesIn(KeyFolder()), std::vector<std::string>{"ras_entry"});
  }
}

}  // namespace
}  // namespace velqo::testing
