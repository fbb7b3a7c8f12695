// Protection of secrets for the current user: only the same user gets them back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velqo::platform {

// While it lives, the protection reads what it needs (the user's key) once
// for every seal and opening.
class ProtectionHold {
 public:
  virtual ~ProtectionHold() = default;
};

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
  // Many seals and openings in a row: the key is read once while the hold
  // lives. Null when the protection reads nothing of its own.
  virtual std::unique_ptr<ProtectionHold> Hold() { return nullptr; }
  // A short name of the key that seals now (never the key, nor anything it
  // opens), so that bytes sealed under another key can be told without
  // opening them: "" when this protection cannot tell, "missing" when there
  // is no key yet, "refused" when the key is refused.
  virtual std::string KeyTag() { return ""; }
};

}  // namespace velqo::platform
