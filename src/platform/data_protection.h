// Protection of secrets for the current user: only the same user gets them back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velqo::platform {

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual std::optional<std::vector<uint8_t>> Protect(const std::vector<uint8_t>& plain) = 0;
  // Nothing when the bytes were not made for this user or are damaged.
  virtual std::optional<std::vector<uint8_t>> Unprotect(const std::vector<uint8_t>& protected_bytes) = 0;
  // True when the user's protection key exists but is not safe to use
  // (another user owns it, or others may read or change it), so that it is
  // refused: the reason why a call above failed, when it did.
  virtual bool KeyRefused() = 0;
};

}  // namespace velqo::platform
