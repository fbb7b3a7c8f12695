// The POSIX protection of the stored password: a per-user key made on first
// use apart from the settings, an older key moved there, keys that are not
// safe refused, and sealed bytes that open only under that key and only
// unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_layers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace velqo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

class ProtectionTest : public ::testing::Test {
 protected:
  std::string KeyFile() const { return dir.path() + "/data/velqo/protection.key"; }
  // Where earlier versions kept it, beside the settings.
  std::string OldKeyFile() const { return dir.path() + "/config/velqo/.protection.key"; }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path() + "/config"};
  ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
  platform::DataProtection& protection = platform::posix::Protection();
  const Bytes secret{'s', '3', 'c', 'r', 'e', 't'};
};

TEST_F(ProtectionTest, SealsUnderAKeyMadeOnFirstUse) {
  EXPECT_FALSE(protection.Unprotect(Bytes(64, 1)).has_value());
  EXPECT_FALSE(FileExists(KeyFile()));  // opening never makes a key

  auto sealed = protection.Protect(secret);
  ASSERT_TRUE(sealed.has_value());
  struct stat info {};
  ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/config"));  // nothing of it beside the settings
  EXPECT_FALSE(protection.KeyRefused());
  const std::string key = ReadFile(KeyFile());

  EXPECT_EQ(std::string(sealed->begin(), sealed->begin() + 4), "VQP1");
  EXPECT_EQ(sealed->size(), 4 + 24 + secret.size() + 16);
  EXPECT_EQ(std::search(sealed->begin(), sealed->end(), secret.begin(), secret.end()), sealed->end());
  EXPECT_EQ(protection.Unprotect(*sealed), secret);

  auto again = protection.Protect(secret);  // a fresh nonce, the same key
  EXPECT_NE(again, sealed);
  EXPECT_EQ(protection.Unprotect(*again), secret);
  EXPECT_EQ(ReadFile(KeyFile()), key);

  auto empty = protection.Protect({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(protection.Unprotect(*empty), Bytes{});
}

TEST_F(ProtectionTest, ChangedBytesDoNotOpen) {
  const Bytes sealed = *protection.Protect(secret);
  // These offsets are the edges of the layout: 0 and 3 bound the tag, 4 and 27 the 24 bytes after
  // it, 28 starts the rest, and the last is byte 49 of 50.
  for (std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{27}, std::size_t{28},
                         sealed.size() - 1}) {
    Bytes damaged = sealed;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(protection.Unprotect(damaged).has_value()) << "byte " << at;
  }
  EXPECT_FALSE(protection.Unprotect(Bytes(sealed.begin(), sealed.end() - 1)).has_value());
  // Twenty bytes are fewer than the 44 that even an empty secret needs.
  EXPECT_FALSE(protection.Unprotect(Bytes(sealed.begin(), sealed.begin() + 20)).has_value());
  EXPECT_FALSE(protection.Unprotect({}).has_value());
}

TEST_F(ProtectionTest, AnotherUsersBytesDoNotOpen) {
  const Bytes mine = *protection.Protect(secret);
  ScopedEnv other("XDG_DATA_HOME", dir.path() + "/other");
  EXPECT_FALSE(protection.Unprotect(mine).has_value());
  const Bytes theirs = *protection.Protect(secret);
  EXPECT_EQ(protection.Unprotect(theirs), secret);
  EXPECT_NE(ReadFile(dir.path() + "/other/velqo/protection.key"), ReadFile(KeyFile()));
}

TEST_F(ProtectionTest, ADamagedKeyIsNeitherUsedNorReplaced) {
  const Bytes sealed = *protection.Protect(secret);
  const std::string key = ReadFile(KeyFile());
  WriteFile(KeyFile(), key.substr(0, 31));
  EXPECT_FALSE(protection.Protect(secret).has_value());
  EXPECT_FALSE(protection.Unprotect(sealed).has_value());
  EXPECT_EQ(ReadFile(KeyFile()), key.substr(0, 31));
  EXPECT_FALSE(protection.KeyRefused());  // damaged, not unsafe
  WriteFile(KeyFile(), key);  // put back, the old bytes open again
  EXPECT_EQ(protection.Unprotect(sealed), secret);
}

TEST_F(ProtectionTest, AKeyKeptBesideTheSettingsMovesApartAndItsPasswordStillOpens) {
  // Either first call after the update moves it: opening the stored password, or sealing a new one.
  for (bool opening_first : {true, false}) {
    SCOPED_TRACE(opening_first ? "opened first" : "sealed first");
    const Bytes sealed = *protection.Protect(secret);
    const std::string key = ReadFile(KeyFile());
    std::filesystem::create_directories(dir.path() + "/config/velqo");
    std::filesystem::rename(KeyFile(), OldKeyFile());  // as an earlier version left it

    if (opening_first) {
      EXPECT_EQ(protection.Unprotect(sealed), secret);
    } else {
      ASSERT_TRUE(protection.Protect(secret).has_value());
    }
    EXPECT_FALSE(FileExists(OldKeyFile()));
    EXPECT_EQ(ReadFile(KeyFile()), key);
    struct stat info {};
    ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(protection.Unprotect(sealed), secret);
    std::filesystem::remove(KeyFile());
  }
}

TEST_F(ProtectionTest, AKeyThatIsNotSafeIsRefusedAndNeverReplaced) {
  const Bytes sealed = *protection.Protect(secret);
  const std::string key = ReadFile(KeyFile());
  const std::string elsewhere = dir.File("key-elsewhere");
  WriteFile(elsewhere, key);
  chmod(elsewhere.c_str(), 0600);
  const struct {
    const char* what;
    // Done to the key file at the given path; false when it cannot be done here.
    std::function<bool(const std::string&)> spoil;
  } cases[] = {
      {"readable by its group", [](const std::string& path) { return chmod(path.c_str(), 0640) == 0; }},
      {"readable by others", [](const std::string& path) { return chmod(path.c_str(), 0604) == 0; }},
      {"writable by others", [](const std::string& path) { return chmod(path.c_str(), 0602) == 0; }},
      {"a link",
       [&](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_symlink(elsewhere, path);
         return true;
       }},
      // Only root can give a file away.
      {"another user's", [](const std::string& path) { return chown(path.c_str(), 4242, 4242) == 0; }},
  };
  for (bool old_place : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (old_place ? ", beside the settings" : ""));
      const std::string path = old_place ? OldKeyFile() : KeyFile();
      std::filesystem::remove(KeyFile());
      std::filesystem::remove(OldKeyFile());
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      WriteFile(path, key);
      chmod(path.c_str(), 0600);
      if (!c.spoil(path)) continue;
      EXPECT_FALSE(protection.Unprotect(sealed).has_value());
      EXPECT_FALSE(protection.Protect(secret).has_value());
      EXPECT_TRUE(protection.KeyRefused());
      // Left as it is: no new key in its place, nothing moved.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
      if (old_place) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(KeyFile())));
      }
    }
  }
  // Put right, the key opens the password again.
  std::filesystem::remove(OldKeyFile());
  std::filesystem::remove(KeyFile());
  WriteFile(KeyFile(), key);
  chmod(KeyFile().c_str(), 0600);
  EXPECT_FALSE(protection.KeyRefused());
  EXPECT_EQ(protection.Unprotect(sealed), secret);
}

}  // namespace
}  // namespace velqo::testing

namespace velqo::testing {
namespace {

// Many seals and openings in a row (an outbox of many pages) read the key
// once while a hold lives; the key's tag names it without telling it.
TEST_F(ProtectionTest, AHoldReadsTheKeyOnceAndTheTagNamesTheKey) {
  EXPECT_EQ(protection.KeyTag(), "missing");
  const Bytes sealed = *protection.Protect(secret);
  const std::string tag = protection.KeyTag();
  EXPECT_EQ(tag.size(), 16u);
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(protection.KeyTag(), tag);
  const std::string key = ReadFile(KeyFile());
  EXPECT_EQ(tag.find(key.substr(0, 4)), std::string::npos);
  {
    std::unique_ptr<platform::ProtectionHold> hold = protection.Hold();
    ASSERT_EQ(protection.Unprotect(sealed), secret);
    // Read once: what follows needs the file no more.
    std::filesystem::remove(KeyFile());
    EXPECT_EQ(protection.Unprotect(sealed), secret);
    EXPECT_EQ(protection.Unprotect(*protection.Protect(secret)), secret);
    EXPECT_EQ(protection.KeyTag(), tag);
  }
  // The hold gone, the key is read again: there is none now.
  EXPECT_FALSE(protection.Unprotect(sealed).has_value());
  EXPECT_EQ(protection.KeyTag(), "missing");
  protection.Protect(secret);
  EXPECT_NE(protection.KeyTag(), tag);  // a new key, another tag
}

}  // namespace
}  // namespace velqo::testing
