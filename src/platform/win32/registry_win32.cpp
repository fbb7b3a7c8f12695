/*
 * Keeps settings under HKEY_CURRENT_USER. CreateKey opens or creates a key and hands its handle to
 * a Win32RegistryKey, which owns it and closes it on destruction. Values are then queried, read
 * and replaced through that object, with Windows error codes reduced to true or false.
 */
#include <windows.h>

#include "platform/win32/win32_layers.h"

namespace velqo::platform::win32 {
namespace {

class Win32RegistryKey final : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }

  bool QueryValue(const std::string& name, uint32_t* type, uint32_t* size) override {
    DWORD value_type = REG_NONE;
    DWORD value_size = 0;
    // Without a data buffer the call reports only the type and the size in bytes.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &value_type, nullptr, &value_size) != ERROR_SUCCESS) {
      return false;
    }
    *type = value_type;
    *size = value_size;
    return true;
  }

  bool ReadValue(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) override {
    // The value may grow between the size query and the read: ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD value_type = REG_NONE;
      DWORD size = 0;
      if (RegQueryValueExA(key_, name.c_str(), nullptr, &value_type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
      }
      data->assign(size, 0);
      const LONG rc = RegQueryValueExA(key_, name.c_str(), nullptr, &value_type,
                                       size > 0 ? data->data() : nullptr, &size);
      // If 10 bytes were reported but the value has since grown to 20, the read ends here and the
      // next turn allocates 20.
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS) return false;
      // The value may also have shrunk since the size query; this drops the unused tail.
      data->resize(size);
      *type = value_type;
      return true;
    }
    return false;
  }

  bool SetValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size) override {
    return RegSetValueExA(key_, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
  }

 private:
  HKEY key_;
};

// The current user's part of the Windows registry.
class Win32Registry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> CreateKey(const std::string& path, RegAccess access) override {
    // KEY_WRITE carries no right to query values, so QueryValue and ReadValue return false on a
    // key opened that way.
    const REGSAM sam = access == RegAccess::kFull ? KEY_ALL_ACCESS : KEY_WRITE;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<Win32RegistryKey>(key);
  }
};

}  // namespace

Registry& SettingsStore() {
  static Win32Registry registry;
  return registry;
}

}  // namespace velqo::platform::win32
