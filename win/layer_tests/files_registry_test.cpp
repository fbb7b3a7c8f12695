// The send log's file layer, the clock and the settings store on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

// The path ends in a backslash, so a file name can be appended directly. Repeated calls are fine:
// creating a folder that exists just fails, and the result is not looked at.
std::string TempFolder() {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  const std::string folder = std::string(base) + "velqo-layers-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Binary mode keeps each "\r\n" as written; text mode would turn it into "\n" and the comparisons
// would fail. A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(Win32Files, CreatesThenAppendsInOrder) {
  const std::string path = TempFolder() + "append.log";
  DeleteFileA(path.c_str());
  std::string refused;
  // The first round has to create the file, the second to open the existing one and add to it.
  for (const char* line : {"first\r\n", "second\r\n"}) {
    auto file = Files().OpenForAppend(path, &refused);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Write(line, std::strlen(line)));
    EXPECT_TRUE(file->Close());
  }
  EXPECT_EQ(Slurp(path), "first\r\nsecond\r\n");
  EXPECT_EQ(Files().DirectorySeparator(), '\\');
}

// The log is opened while empty. A writer that kept its position from then would write over the
// other's line from offset 0 and leave "ours\r\n\n", so the end must be found at the time of
// writing.
TEST(Win32Files, AppendsAtTheEndEvenWhenAnotherWriterAddedMeanwhile) {
  const std::string path = TempFolder() + "shared.log";
  DeleteFileA(path.c_str());
  std::string refused;
  auto file = Files().OpenForAppend(path, &refused);
  ASSERT_NE(file, nullptr);
  // Another program (the user's editor, a second host) writes while it is open.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // This open succeeds only if the log's own handle shares write access.
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(other, "other\r\n", 7, &written, nullptr);
  CloseHandle(other);
  EXPECT_TRUE(file->Write("ours\r\n", 6));
  file.reset();  // closes
  EXPECT_EQ(Slurp(path), "other\r\nours\r\n");
}

TEST(Win32Files, AFolderThatDoesNotExistGivesNoFile) {
  std::string refused;
  EXPECT_EQ(Files().OpenForAppend(TempFolder() + "no such folder\\send.log", &refused), nullptr);
  // No words are given for a missing folder, whereas the link in the next test must fill
  // `refused`; a caller can tell the two apart by that.
  EXPECT_EQ(refused, "");
}

TEST(Win32Files, ALinkInThePlaceOfTheLogIsRefusedAndItsTargetLeftAsItIs) {
  const std::string target = TempFolder() + "target.txt";
  const std::string link = TempFolder() + "linked.log";
  // Deletes the link itself and not its target. A leftover would make the creation below fail.
  DeleteFileA(link.c_str());
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << "theirs";
  }
  // Looked up, as the headers of this target's Windows version do not declare it.
  using CreateLink = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  // Going through void* avoids GCC's warning about casts between unlike function types.
  const auto create_link = reinterpret_cast<CreateLink>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  // Creating a link can also fail because the account lacks the right to do so, which says nothing
  // about the file layer, so the test is skipped.
  if (create_link == nullptr || !create_link(link.c_str(), target.c_str(), 0)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  // The attributes are those of the link, not of the file it points to, which is what makes the
  // reparse bit visible.
  const DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    DeleteFileA(link.c_str());
    GTEST_SKIP() << "this system shows its links as no reparse points (wine keeps them as host links)";
  }
  std::string refused;
  EXPECT_EQ(Files().OpenForAppend(link, &refused), nullptr);
  EXPECT_NE(refused, "");
  EXPECT_EQ(Slurp(target), "theirs");
  DeleteFileA(link.c_str());
}

TEST(Win32Files, TheLogStaysInTheModuleFolder) {
  std::string folder;
  // The folder comes back as it was passed, closing backslash included.
  ASSERT_TRUE(Files().LogFolder("C:\\Host\\Plugins\\Velqo\\", &folder));
  EXPECT_EQ(folder, "C:\\Host\\Plugins\\Velqo\\");
}

TEST(Win32Clock, GivesTheLocalTime) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const LocalTime now = LocalClock().Now();
  // The date is compared with Windows' own reading, the time of day only with its ranges, since it
  // moves on between the two calls.
  EXPECT_EQ(now.day, before.wDay);
  EXPECT_EQ(now.month, before.wMonth);
  EXPECT_EQ(now.year, before.wYear);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);
}

// Gives each test a key of its own under the current user, cleared beforehand in case an earlier
// run broke off.
class Win32Settings : public ::testing::Test {
 protected:
  // Ends in a backslash, unlike the names given to the registry directly in this fixture, so the
  // store has to cope with it.
  static constexpr const char* kKey = "Software\\Velqo Layer Test\\Settings\\";
  void SetUp() override { RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velqo Layer Test\\Settings"); }
  void TearDown() override {
    // The inner key goes first, because RegDeleteKeyA refuses a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velqo Layer Test\\Settings");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velqo Layer Test");
  }
  static bool KeyExists() {
    HKEY key = nullptr;
    // Asks the registry without going through the store; opening, unlike creating, does not bring
    // the key into being.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velqo Layer Test\\Settings", 0, KEY_READ, &key) != 0) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }
};

TEST_F(Win32Settings, CreatesTheKeyWithItsTrailingBackslash) {
  EXPECT_FALSE(KeyExists());
  EXPECT_NE(SettingsStore().CreateKey(kKey, RegAccess::kFull), nullptr);
  EXPECT_TRUE(KeyExists());
}

TEST_F(Win32Settings, KeepsValuesWithTheirTypes) {
  auto key = SettingsStore().CreateKey(kKey, RegAccess::kFull);
  ASSERT_NE(key, nullptr);
  // sizeof counts the closing zero, so 6 bytes are stored and 6 are expected back.
  const uint8_t text[] = "MyIsp";
  // Zero bytes at the start and in the middle show that the length, not a terminator, decides how
  // much is kept.
  const uint8_t secret[] = {0x00, 0xFF, 0x10, 0x00, 0x7F};
  ASSERT_TRUE(key->SetValue("ras_entry", kRegSz, text, sizeof text));
  ASSERT_TRUE(key->SetValue("ras_pass", kRegBinary, secret, sizeof secret));
  // Null data with size 0 makes a value that exists and is empty, which differs from "missing"
  // below, where the reads fail.
  ASSERT_TRUE(key->SetValue("empty", kRegSz, nullptr, 0));

  uint32_t type = 0, size = 0;
  ASSERT_TRUE(key->QueryValue("ras_entry", &type, &size));
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, sizeof text);

  std::vector<uint8_t> data;
  ASSERT_TRUE(key->ReadValue("ras_pass", &type, &data));
  EXPECT_EQ(type, kRegBinary);
  EXPECT_EQ(data, std::vector<uint8_t>(secret, secret + sizeof secret));

  // `data` still holds the five bytes of ras_pass here, so the read must also clear what was
  // there.
  ASSERT_TRUE(key->ReadValue("empty", &type, &data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(key->QueryValue("missing", &type, &size));
  EXPECT_FALSE(key->ReadValue("missing", &type, &data));
}

TEST_F(Win32Settings, AWriteOnlyKeyStoresForALaterReader) {
  const uint8_t text[] = "user";
  // The key object lives only until the end of this statement, so the write-only handle is gone
  // before the reader opens the key.
  EXPECT_TRUE(SettingsStore().CreateKey(kKey, RegAccess::kWrite)->SetValue("ras_login", kRegSz, text, sizeof text));
  auto reader = SettingsStore().CreateKey(kKey, RegAccess::kFull);
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(reader->ReadValue("ras_login", &type, &data));
  EXPECT_EQ(data, std::vector<uint8_t>(text, text + sizeof text));
}

TEST_F(Win32Settings, ReadsLongValuesWhole) {
  auto key = SettingsStore().CreateKey(kKey, RegAccess::kFull);
  std::vector<uint8_t> big(20000);
  // Neighbouring bytes differ and the pattern wraps at 256 (index 37 gives 259, stored as 3), so a
  // shifted or shortened read would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(key->SetValue("big", kRegBinary, big.data(), static_cast<uint32_t>(big.size())));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(key->ReadValue("big", &type, &data));
  EXPECT_EQ(data, big);
}

}  // namespace
}  // namespace velqo::platform::win32
