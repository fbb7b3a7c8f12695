// The per-user settings store on POSIX systems: plain files under the
// configuration folder, one folder per key and one file per value.
//
// The key "Software\Far\Plugins\Velqo\" is the folder
// $XDG_CONFIG_HOME/velqo/Software/Far/Plugins/Velqo/; each of its values is a
// file named after the value, holding one line:
//
//     TYPE DATA
//
// TYPE is REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD, or the
// decimal number of any other type. DATA is either
//   "text"   a quoted text: the data is its bytes followed by one zero byte.
//            Inside the quotes \\ is a backslash, \" a quote and \xNN the byte
//            of two hex digits; every other byte stands for itself. The writer
//            uses this form for REG_SZ and REG_EXPAND_SZ data that ends in a
//            zero byte, escaping the bytes below 0x20 and 0x7F.
//   hex:...  the data as two hex digits per byte ("hex:" alone: no data); the
//            writer's form for everything else.
// For example the file ras_entry holds `REG_SZ "MyIsp"`, and ras_pass
// `REG_BINARY hex:5651...`.
//
// Names keep the letters, digits, "_", "-" and "." (a leading "." excepted);
// every other byte is written %NN (two upper-case hex digits), and the empty
// name is "@". So no name can climb out of its folder or be taken for a file
// being written, whose name always starts with a dot. Names are matched as
// they are written, letter case included.
//
// A write goes to a new file (mode 0600) in the key's folder, which is synced
// and then renamed over the old one, and the folder is synced: a crash leaves
// either the old value or the new one. Folders are made with mode 0700.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/config_folder_posix.h"
#include "platform/registry.h"

namespace velqo::platform::posix {

// The largest value file that is read.
inline constexpr std::size_t kMaxValueFile = 1 << 20;

// The file or folder name of a key or value name.
std::string StoredName(const std::string& name);

// One value file's content, and back. A file that cannot be read back gives
// false, with `type` the type its line names (REG_NONE when it names none).
std::vector<uint8_t> EncodeValue(uint32_t type, const std::vector<uint8_t>& data);
bool DecodeValue(const std::vector<uint8_t>& file, uint32_t* type, std::vector<uint8_t>* data);

class FileSettingsStore final : public Registry {
 public:
  explicit FileSettingsStore(StoreFileOps& ops = SystemFileOps()) : ops_(ops) {}
  std::unique_ptr<RegistryKey> CreateKey(const std::string& path, RegAccess access) override;
  // The terminal host edits this store's settings.
  std::string ConfigureCommand() const override { return "velqo --configure"; }

 private:
  StoreFileOps& ops_;
};

}  // namespace velqo::platform::posix
