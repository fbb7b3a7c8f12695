// The POSIX protection of the stored password: a per-user key made on first
// use, and sealed bytes that open only under that key and only unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/posix/posix_layers.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace velqo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Every test gets a temporary directory of its own and points XDG_CONFIG_HOME into it, so no test
// meets another's key. The directory has to be declared before the variable, because members are
// initialized in order and the variable's value is built from its path.
class ProtectionTest : public ::testing::Test {
 protected:
  std::string KeyFile() const { return dir.path() + "/config/velqo/.protection.key"; }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path() + "/config"};
  platform::DataProtection& protection = platform::posix::Protection();
  const Bytes secret{'s', '3', 'c', 'r', 'e', 't'};
};

TEST_F(ProtectionTest, SealsUnderAKeyMadeOnFirstUse) {
  // This has to run before the first Protect, while there is still no key file to find.
  EXPECT_FALSE(protection.Unprotect(Bytes(64, 1)).has_value());
  EXPECT_FALSE(FileExists(KeyFile()));  // opening never makes a key

  auto sealed = protection.Protect(secret);
  ASSERT_TRUE(sealed.has_value());
  struct stat info {};
  ASSERT_EQ(stat(KeyFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const std::string key = ReadFile(KeyFile());

  EXPECT_EQ(std::string(sealed->begin(), sealed->begin() + 4), "VQP1");
  // Sealing adds a fixed 44 bytes, so this six-byte secret becomes 50.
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
  // The same protection object is used under a new folder, so the key must follow the environment
  // at each call and not be remembered from the first one.
  ScopedEnv other("XDG_CONFIG_HOME", dir.path() + "/other");
  EXPECT_FALSE(protection.Unprotect(mine).has_value());
  const Bytes theirs = *protection.Protect(secret);
  EXPECT_EQ(protection.Unprotect(theirs), secret);
  EXPECT_NE(ReadFile(dir.path() + "/other/velqo/.protection.key"), ReadFile(KeyFile()));
}

TEST_F(ProtectionTest, ADamagedKeyIsNeitherUsedNorReplaced) {
  const Bytes sealed = *protection.Protect(secret);
  const std::string key = ReadFile(KeyFile());
  WriteFile(KeyFile(), key.substr(0, 31));
  // Making a new key here would look helpful, but everything sealed under the old one could then
  // never be opened.
  EXPECT_FALSE(protection.Protect(secret).has_value());
  EXPECT_FALSE(protection.Unprotect(sealed).has_value());
  EXPECT_EQ(ReadFile(KeyFile()), key.substr(0, 31));
  WriteFile(KeyFile(), key);  // put back, the old bytes open again
  EXPECT_EQ(protection.Unprotect(sealed), secret);
}

}  // namespace
}  // namespace velqo::testing
