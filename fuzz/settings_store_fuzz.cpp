// The POSIX settings store reading damaged value files. A file that decodes
// is a value whose written form reads back the same; one that does not is a
// value that exists but cannot be read. Loading the settings over any such
// file ends with texts that obey the reading rules, never with a crash. Names
// of any bytes stay inside their folder.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/platform.h"
#include "platform/posix/settings_store_posix.h"
#include "settings/settings.h"

namespace {

using namespace velqo::platform;
using namespace velqo::platform::posix;
using Bytes = std::vector<uint8_t>;

std::string g_key_folder;

// What a stored text reads as: up to its first zero byte.
std::string TextOf(const Bytes& data) {
  std::string text(data.begin(), data.end());
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

void CheckNames(const std::string& name) {
  const std::string stored = StoredName(name);
  FUZZ_CHECK(!stored.empty() && stored[0] != '.');
  std::string back;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (plain) {
      back += c;
    } else if (c == '%') {
      FUZZ_CHECK(i + 2 < stored.size());
      back += static_cast<char>(std::stoi(stored.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      FUZZ_CHECK(c == '@' && stored == "@" && name.empty());
    }
  }
  // Different names never share a file: the name reads back from its file name.
  FUZZ_CHECK(back == name);
}

void CheckFileForm(const Bytes& file, uint32_t* type, Bytes* data, bool* decoded) {
  *decoded = DecodeValue(file, type, data);
  if (!*decoded) {
    FUZZ_CHECK(data->empty());
    return;
  }
  const Bytes written = EncodeValue(*type, *data);
  uint32_t type_again = 0;
  Bytes data_again;
  FUZZ_CHECK(DecodeValue(written, &type_again, &data_again));
  FUZZ_CHECK(type_again == *type && data_again == *data);
  FUZZ_CHECK(EncodeValue(type_again, data_again) == written);
}

enum class Kind { kFile, kLink, kFolder, kPipe };

void Place(const std::string& path, Kind kind, const Bytes& content) {
  switch (kind) {
    case Kind::kFile: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      FUZZ_CHECK(fd >= 0);
      FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
      ::close(fd);
      break;
    }
    case Kind::kLink: FUZZ_CHECK(::symlink("/etc/hostname", path.c_str()) == 0); break;
    case Kind::kFolder: FUZZ_CHECK(::mkdir(path.c_str(), 0700) == 0); break;
    case Kind::kPipe: FUZZ_CHECK(::mkfifo(path.c_str(), 0600) == 0); break;
  }
}

void Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The store lives in a folder of this run's own, never the user's.
  char base[] = "/tmp/velqo-settings-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(base) != nullptr);
  const std::string home = base;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  FileSettingsStore store;
  FUZZ_CHECK(store.CreateKey(velqo::kSettingsKey, RegAccess::kFull) != nullptr);
  g_key_folder = home + "/config/velqo/Software/Far/Plugins/Velqo/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const char* const names[] = {velqo::kRasEntryValue, velqo::kRasLoginValue, velqo::kRasPassValue};
  const char* name = names[input.ConsumeIntegralInRange<int>(0, 2)];
  const uint8_t kind_byte = input.ConsumeIntegral<uint8_t>();
  const Kind kind = kind_byte < 240 ? Kind::kFile : static_cast<Kind>(kind_byte % 4);
  CheckNames(input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(0, 12)));
  const Bytes file = input.ConsumeRemainingBytes<uint8_t>();

  uint32_t type = 0;
  Bytes value;
  bool decoded = false;
  CheckFileForm(file, &type, &value, &decoded);

  const std::string path = g_key_folder + name;
  Place(path, kind, file);
  {
    FileSettingsStore store;
    std::unique_ptr<RegistryKey> key = store.CreateKey(velqo::kSettingsKey, RegAccess::kFull);
    FUZZ_CHECK(key != nullptr);
    uint32_t queried_type = 0, queried_size = 0;
    const bool exists = key->QueryValue(name, &queried_type, &queried_size);
    FUZZ_CHECK(exists == (kind != Kind::kFolder));
    uint32_t read_type = 0;
    Bytes read;
    const bool readable = key->ReadValue(name, &read_type, &read);
    FUZZ_CHECK(readable == (kind == Kind::kFile && decoded));
    if (readable) {
      FUZZ_CHECK(read_type == type && read == value);
      FUZZ_CHECK(queried_type == type && queried_size == value.size());
    }
  }

  // The settings as the plugin loads them over this file.
  velqo::RasEntry = velqo::RasLogin = velqo::RasPass = "stale";
  velqo::LoadSettings();
  const bool text = kind == Kind::kFile && decoded && (type == kRegSz || type == kRegExpandSz);
  const std::string& loaded = name == names[0] ? velqo::RasEntry : name == names[1] ? velqo::RasLogin : velqo::RasPass;
  FUZZ_CHECK(loaded == (text ? TextOf(value) : std::string()));
  for (const std::string* other : {&velqo::RasEntry, &velqo::RasLogin, &velqo::RasPass}) {
    if (other != &loaded) FUZZ_CHECK(other->empty());
  }
  if (name == names[2]) {
    // No key was ever made here, so no protected password opens; an empty
    // value is simply no password.
    const bool present = kind != Kind::kFolder;
    const bool empty_value = kind == Kind::kFile && decoded && value.empty();
    FUZZ_CHECK(velqo::RasPassUnreadable == (present && !text && !empty_value));
  }
  Remove(path);
  return 0;
}
