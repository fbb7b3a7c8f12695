// The per-user settings store: keys holding named, typed values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velqo::platform {

// Value types, numbered as the Windows registry numbers them.
enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
};

enum class RegAccess { kFull, kWrite };

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;  // closes the key
  // The type and data size of a value; false when it does not exist.
  virtual bool QueryValue(const std::string& name, uint32_t* type, uint32_t* size) = 0;
  // The type and data of a value; false when it does not exist or cannot be read.
  virtual bool ReadValue(const std::string& name, uint32_t* type, std::vector<uint8_t>* data) = 0;
  // Replaces a value; false when it was not stored (the old value is kept).
  virtual bool SetValue(const std::string& name, uint32_t type, const uint8_t* data, uint32_t size) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens the key under the current user's root, creating it when it does not
  // exist. Null when it can be neither opened nor created.
  virtual std::unique_ptr<RegistryKey> CreateKey(const std::string& path, RegAccess access) = 0;
  // The command that opens the plugin's configuration outside the host's own
  // menus, where this system has one; empty where only the host's
  // configuration menu does it.
  virtual std::string ConfigureCommand() const { return {}; }
};

}  // namespace velqo::platform
